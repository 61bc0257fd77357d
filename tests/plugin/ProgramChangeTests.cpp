#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

// A host changes the program and then moves parameters, from its own thread or from the message
// thread; the state it saves afterwards must hold what it last set.

namespace
{
juce::RangedAudioParameter& parameter (VornelAudioProcessor& p, const char* id)
{
    auto* found = p.apvts.getParameter (id);
    if (found == nullptr)
        throw std::invalid_argument (id);
    return *found;
}

/** The two ways JUCE's format wrappers write a host's normalised value. */
enum class Write
{
    notifyingHost,     // VST3, LV2
    valueThenListeners // VST2, AU
};

void hostWrite (juce::RangedAudioParameter& p, float normalised, Write how)
{
    if (how == Write::notifyingHost)
    {
        p.setValueNotifyingHost (normalised);
        return;
    }
    p.setValue (normalised);
    p.sendValueChangedMessageToListeners (normalised);
}

/** The host's steps: program, a block, two parameters, a block. */
void changeProgramThenParameters (VornelAudioProcessor& p, int program, Write how)
{
    p.setCurrentProgram (program);
    vornel::test::processSilentBlock (p);
    hostWrite (parameter (p, "INPUT_GAIN"), 0.8f, how);
    hostWrite (parameter (p, "OUTPUT_GAIN"), 0.2f, how);
    vornel::test::processSilentBlock (p);
}

struct Reloaded
{
    float inputGain, finalTrim;
    int program;
};

Reloaded saveAndReload (VornelAudioProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    VornelAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    return { parameter (fresh, "INPUT_GAIN").getValue(), parameter (fresh, "OUTPUT_GAIN").getValue(),
             fresh.getCurrentProgram() };
}

/** Runs the host's steps on this (the message) thread, or on a host thread while this thread
    reads the program and saves the state, as an editor and a host's autosave would. */
void runOn (bool hostThread, VornelAudioProcessor& p, const std::function<void()>& steps)
{
    if (! hostThread)
    {
        steps();
        return;
    }
    std::atomic<bool> done { false };
    std::thread host ([&] { steps(); done = true; });
    while (! done.load())
    {
        const auto program = p.getCurrentProgram();
        EXPECT_TRUE (program >= 0 && program < p.getNumPrograms()) << program;
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
    }
    host.join();
}

void expectLaterValuesSaved (bool hostThread, Write how)
{
    VornelAudioProcessor processor;
    vornel::test::prepareAsHost (processor, 48000.0, 256);
    const auto program = 3;

    runOn (hostThread, processor, [&] { changeProgramThenParameters (processor, program, how); });

    EXPECT_FLOAT_EQ (parameter (processor, "INPUT_GAIN").getValue(), 0.8f);
    EXPECT_FLOAT_EQ (parameter (processor, "OUTPUT_GAIN").getValue(), 0.2f);
    EXPECT_EQ (processor.getCurrentProgram(), program);

    const auto reloaded = saveAndReload (processor);
    EXPECT_NEAR (reloaded.inputGain, 0.8f, 1.0e-5f);
    EXPECT_NEAR (reloaded.finalTrim, 0.2f, 1.0e-5f);
    EXPECT_EQ (reloaded.program, program);
}
} // namespace

TEST (ProgramChangeThreaded, LaterParameterChangesFromAHostThreadReachTheSavedState)
{
    for (const auto how : { Write::notifyingHost, Write::valueThenListeners })
    {
        SCOPED_TRACE (how == Write::notifyingHost ? "setValueNotifyingHost" : "setValue, then the listeners");
        expectLaterValuesSaved (true, how);
    }
}

TEST (ProgramChange, LaterParameterChangesOnTheMessageThreadReachTheSavedState)
{
    for (const auto how : { Write::notifyingHost, Write::valueThenListeners })
    {
        SCOPED_TRACE (how == Write::notifyingHost ? "setValueNotifyingHost" : "setValue, then the listeners");
        expectLaterValuesSaved (false, how);
    }
}
