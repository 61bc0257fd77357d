/*
 * Checks three update configuration helpers: which format name each plugin wrapper maps to, how a
 * packed macOS version is read from a system name, and the configuration this build produces for a
 * VST3 wrapper. Some expected values differ between macOS and other systems.
 */
#include "updates/Config.h"

#include <gtest/gtest.h>

using Wrapper = juce::AudioProcessor::WrapperType;

TEST (UpdateConfig, FormatFollowsTheWrapper)
{
    // Only four wrappers get a format name. Every other wrapper, AudioUnitv3 and Undefined
    // included, must map to the empty string.
    const std::pair<Wrapper, const char*> cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, "VST3" },
        { juce::AudioProcessor::wrapperType_AudioUnit, "AU" },
        { juce::AudioProcessor::wrapperType_AAX, "AAX" },
        { juce::AudioProcessor::wrapperType_Standalone, "Standalone" },
        { juce::AudioProcessor::wrapperType_AudioUnitv3, "" },
        { juce::AudioProcessor::wrapperType_LV2, "" },
        { juce::AudioProcessor::wrapperType_VST, "" },
        { juce::AudioProcessor::wrapperType_Unity, "" },
        { juce::AudioProcessor::wrapperType_Undefined, "" },
    };

    for (const auto& [wrapper, format] : cases)
        EXPECT_EQ (hvk::updates::formatForWrapper (wrapper), format) << format;
}

TEST (UpdateConfig, MacOSVersionFromTheSystemName)
{
    // Major, minor and patch are packed as two decimal digits each, so "14.2.1" gives 14*10000 +
    // 2*100 + 1 = 140201, and missing parts count as zero. A name with no version number gives -1.
    const std::pair<const char*, int> cases[] = {
        { "Mac OSX 14.2.1", 140201 },
        { "Mac OSX 11.0", 110000 },
        { "Mac OSX 13", 130000 },
        { "14.2", 140200 },
        { "Mac OSX ", -1 },
        { "Linux", -1 },
    };

    for (const auto& [name, code] : cases)
        EXPECT_EQ (hvk::updates::macOSVersionFromSystemName (name), code) << name;
}

TEST (UpdateConfig, ThisBuildsConfiguration)
{
    const auto config = hvk::updates::makeVornelConfig (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (config.product, "vornel");
    EXPECT_EQ (config.version, "1.2.4");
    EXPECT_EQ (config.client.sequence, 2);
    EXPECT_EQ (config.client.architecture, "x86_64");
    EXPECT_EQ (config.client.format, "VST3");
    EXPECT_FALSE (config.betaByDefault);
    EXPECT_TRUE (config.updateServer.startsWith ("https://"));
    EXPECT_TRUE (config.downloadServer.startsWith ("https://"));
    EXPECT_FALSE (config.updateServer.endsWithChar ('/'));

#if JUCE_MAC
    // On macOS the running system must parse to at least 110000, and update checks are switched
    // on.
    EXPECT_GE (config.client.macOSVersion, 110000);
    EXPECT_TRUE (config.checksEnabled);
#else
    // Other systems are never offered a release, so they never fetch the feed either.
    EXPECT_EQ (config.client.macOSVersion, -1);
    EXPECT_FALSE (config.checksEnabled);
#endif
}
