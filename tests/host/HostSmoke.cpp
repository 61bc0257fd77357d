// Loads a built Vornel bundle through JUCE's plug-in hosting code, checks what a host sees
// (parameters, programs, buses), processes audio and round-trips the state, then feeds it NaN and
// infinities and measures a narrow low bell at 4x.
// Usage: vornel_host_smoke VST3|LV2 <bundle path or URI> [LV2 URI]

#include "support/PrivateUserFolders.h"
#include "support/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>
#include <limits>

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

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

/** A NaN, an infinity and a whole block of -inf among a tone: every output sample stays finite and
    the tone comes back. Empty when it holds, else why not. */
juce::String checkNonFiniteInput (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, block == 20 ? -std::numeric_limits<float>::infinity() : 0.25f * std::sin (0.05f * (float) (block * 256 + i)));
        if (block == 10)
        {
            buffer.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, 90, std::numeric_limits<float>::infinity());
        }
        instance.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return "non-finite output in block " + juce::String (block) + " after non-finite input";
    }
    if (buffer.getMagnitude (0, 0, buffer.getNumSamples()) < 0.05f)
        return "no tone after non-finite input";
    return {};
}

/** Level in dB of a 20 Hz tone through the plug-in at 44.1 kHz and 4x with every stage out but the
    equaliser, Bell 1 at 20 Hz and Q 10 (both ends of their ranges) with the given normalised gain. */
double bellLevelDb (juce::AudioPluginInstance& instance, float normalisedGain)
{
    constexpr double rate = 44100.0;
    instance.releaseResources();
    instance.setPlayConfigDetails (2, 2, rate, 256);
    instance.prepareToPlay (rate, 256);
    const std::pair<const char*, float> settings[] {
        { "Tape In", 0.0f },
        { "Distortion In", 0.0f },
        { "Comp In", 0.0f },
        { "Console Mode", 0.0f },
        { "Output Protect", 0.0f },
        { "Oversampling", 1.0f },
        { "Bell 1 Frequency", 0.0f },
        { "Bell 1 Q", 1.0f },
        { "Bell 1 Gain", normalisedGain },
    };
    for (const auto& [name, value] : settings)
        if (auto* p = parameterNamed (instance, name))
            p->setValueNotifyingHost (value);

    const int blocks = (int) (3.0 * rate) / 256, measuredFrom = blocks - (int) rate / 256;
    auto audio = vornel::test::toBuffer (vornel::test::sine (20.0, rate, blocks * 256, 0.25), 2);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, block * 256, 256);
        instance.processBlock (view, midi);
    }
    return vornel::test::gainDb (vornel::test::toneAmplitude (audio, 0, measuredFrom * 256, 20.0, rate));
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

    if (const auto why = checkNonFiniteInput (*instance); why.isNotEmpty())
        return fail (why);

    for (auto* name : { "Tape In", "Distortion In", "Comp In", "Console Mode", "Output Protect", "Oversampling",
                        "Bell 1 Frequency", "Bell 1 Q", "Bell 1 Gain" })
        if (parameterNamed (*instance, name) == nullptr)
            return fail (juce::String ("missing parameter ") + name);
    // Float coefficients left this cut 5.4 dB deep, its deepest point at 21.7 Hz.
    const auto cutDb = bellLevelDb (*instance, 0.0f) - bellLevelDb (*instance, 0.5f);
    if (std::abs (cutDb + 18.0) > 0.2)
        return fail ("Bell 1 at 20 Hz, Q 10, -18 dB cuts 20 Hz by " + juce::String (-cutDb, 2) + " dB at 44.1 kHz and 4x");

    instance->releaseResources();
    std::cout << args[0] << ": " << params.size() << " parameters, "
              << instance->getNumPrograms() << " programs, state " << first.getSize()
              << " bytes, non-finite input silenced, 20 Hz bell " << cutDb << " dB: OK" << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const vornel::test::ScopedPrivateUserFolders folders;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    return run (args);
}
