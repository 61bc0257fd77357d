#include "updates/Config.h"

#include "updates/ReleaseFeed.h"

namespace hvk::updates
{
namespace
{
// This build's place in the product's release history; the feed offers only higher sequences.
constexpr juce::int64 kVornelReleaseSequence = 2;
} // namespace

std::string formatForWrapper (juce::AudioProcessor::WrapperType wrapperType)
{
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST3: return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return "AU";
        case juce::AudioProcessor::wrapperType_AAX: return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone: return "Standalone";
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
        case juce::AudioProcessor::wrapperType_Undefined:
        case juce::AudioProcessor::wrapperType_VST:
        case juce::AudioProcessor::wrapperType_Unity:
        case juce::AudioProcessor::wrapperType_LV2:
        default: return {};
    }
}

int macOSVersionFromSystemName (const juce::String& operatingSystemName)
{
    const auto lastSpace = operatingSystemName.lastIndexOfChar (' ');
    return osVersion (lastSpace < 0 ? operatingSystemName : operatingSystemName.substring (lastSpace + 1));
}

Config makeVornelConfig (juce::AudioProcessor::WrapperType wrapperType)
{
    Config config;
    config.product = "vornel";
    config.version = VORNEL_VERSION_STRING;
    config.client.sequence = kVornelReleaseSequence;
    // Only a macOS name carries a macOS version: "Windows 11" must not read as macOS 11.
    const bool onMacOS = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0;
    config.client.macOSVersion = onMacOS ? macOSVersionFromSystemName (juce::SystemStats::getOperatingSystemName()) : -1;
    config.client.architecture = "x86_64";
    config.client.format = formatForWrapper (wrapperType);
    config.betaByDefault = false;

    // Releases are made for macOS only: elsewhere no feed could ever offer one, so the build
    // does not fetch it (and an editor shown in a test never reaches out to the network).
    config.checksEnabled = onMacOS;
    config.updateServer = VORNEL_UPDATE_BASE_URL;
    config.downloadServer = VORNEL_DOWNLOAD_BASE_URL;
    return config;
}
} // namespace hvk::updates
