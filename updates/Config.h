#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace hvk::updates
{
/** What the release-selection rules need to know about this build and where it runs. */
struct Client
{
    /** This build's release sequence: only releases with a greater sequence are offered. */
    juce::int64 sequence = 0;

    /** Version code of the running macOS (see osVersion), -1 when it is unknown or not macOS. */
    int macOSVersion = -1;

    /** Processor architecture of this build, as the feed names it ("arm64" or "x86_64"). */
    std::string architecture;

    /** Plug-in format of the wrapper hosting this instance ("AU", "AAX", "VST3", "Standalone"),
        empty for a wrapper no release is made for. */
    std::string format;
};

/** How one build of the product takes part in update checks. A default-constructed Config names
    no product, so a service built from it never starts its worker. */
struct Config
{
    /** Names the feed path and the state files and must match the feed's "product". */
    juce::String product;

    /** Version text shown by the update indicator. */
    juce::String version;

    Client client;

    /** The beta preference while the shared state holds none. */
    bool betaByDefault = false;

    /** When false a user's check only reports that checks are disabled and no feed is fetched. */
    bool checksEnabled = true;

    /** Scheme and host (and port) of the server holding the release feed, without a trailing
        slash; the feed is fetched from updateServer + "/plugin-updates/v1/" + product + ".json".
        Tests point it at a local server. */
    juce::String updateServer;

    /** Scheme and host of the web server holding the download page "/downloads/" + product. */
    juce::String downloadServer;
};

/** The format name a release lists for the wrapper hosting an instance; empty for wrappers no
    release is made for (Audio Unit v3, LV2, Unity, VST2, undefined). */
std::string formatForWrapper (juce::AudioProcessor::WrapperType wrapperType);

/** The macOS version code from the operating-system name as juce::SystemStats reports it
    ("Mac OSX 14.2.1"): the text after the last space through osVersion; -1 for any other system,
    so builds on other systems are never offered a release. */
int macOSVersionFromSystemName (const juce::String& operatingSystemName);

/** This build's configuration: product "vornel", the build's version and release sequence, the
    running system's macOS version, architecture "x86_64", the wrapper's format, beta off by
    default, and the servers of the build settings VORNEL_UPDATE_BASE_URL and
    VORNEL_DOWNLOAD_BASE_URL. Releases are made for macOS only: on any other system the macOS
    version is -1 and checks are disabled, so no feed is ever fetched there. The editor builds the
    processor's service from it. */
Config makeVornelConfig (juce::AudioProcessor::WrapperType wrapperType);
} // namespace hvk::updates
