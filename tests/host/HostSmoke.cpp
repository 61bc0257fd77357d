// Loads a built Vornel bundle through JUCE's plug-in hosting code, checks what a host sees
// (parameters, programs, buses), processes audio and round-trips the state.
// Usage: vornel_host_smoke VST3|LV2 <bundle path or URI> [LV2 URI]

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr int kExpectedParameters = 74;
constexpr int kExpectedPrograms = 26;

int fail (const juce::String& why)
{
    std::cerr << "FAIL: " << why << std::endl;
    return 1;
}

std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    if (name == "LV2")
        return std::make_unique<juce::LV2PluginFormat>();
    return {};
}

int run (const juce::StringArray& args)
{
    if (args.size() < 2)
        return fail ("usage: vornel_host_smoke VST3|LV2 <bundle> [LV2 URI]");

    auto format = makeFormat (args[0]);
    if (format == nullptr)
        return fail ("unknown format " + args[0]);

    juce::OwnedArray<juce::PluginDescription> found;
    const auto identifier = args[0] == "LV2" && args.size() > 2 ? args[2] : args[1];
    // LV2 plug-ins are found by URI among the bundles of a search path: scan the built bundle's folder.
    if (args[0] == "LV2")
        format->searchPathsForPlugins (juce::FileSearchPath (juce::File (args[1]).getParentDirectory().getFullPathName()), true);
    format->findAllTypesForFile (found, identifier);
    if (found.isEmpty())
        return fail ("no plug-in found in " + identifier);

    juce::String error;
    auto instance = format->createInstanceFromDescription (*found[0], 48000.0, 256, error);
    if (instance == nullptr)
        return fail ("could not instantiate: " + error);

    if (instance->getName() != "Vornel")
        return fail ("unexpected name " + instance->getName());

    const auto& params = instance->getParameters();
    // The format wrappers may add their own host-bypass and program-change parameters.
    if (params.size() < kExpectedParameters || params.size() > kExpectedParameters + 2)
        return fail ("parameter count " + juce::String (params.size()));

    juce::StringArray names;
    for (auto* p : params)
        names.add (p->getName (64));
    for (auto* required : { "Input Gain", "Final Trim", "Master Bypass", "Oversampling" })
        if (! names.contains (required))
            return fail (juce::String ("missing parameter ") + required + " in " + names.joinIntoString (", "));

    if (instance->getNumPrograms() != kExpectedPrograms)
        return fail ("program count " + juce::String (instance->getNumPrograms()));

    instance->setPlayConfigDetails (2, 2, 48000.0, 256);
    instance->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (block * 256 + i)));
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return fail ("non-finite output");
    }

    juce::MemoryBlock first, second;
    instance->getStateInformation (first);
    if (first.getSize() == 0)
        return fail ("empty state");
    instance->setStateInformation (first.getData(), (int) first.getSize());
    instance->getStateInformation (second);
    if (first != second)
        return fail ("state changed across a round trip");

    instance->releaseResources();
    std::cout << args[0] << ": " << params.size() << " parameters, "
              << instance->getNumPrograms() << " programs, state " << first.getSize()
              << " bytes: OK" << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    return run (args);
}
