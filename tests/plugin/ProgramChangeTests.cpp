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
    auto* found = p.getParameterStore().getParameter (id);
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

namespace
{
/** Counts what a format wrapper listening to the processor hears. */
struct WrapperEar final : juce::AudioProcessorListener
{
    std::atomic<int> values { 0 }, gestures { 0 }, programChanges { 0 };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++values; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }
};

/** An editor's view of one parameter: it must follow a host's program change too. */
struct KnobEar final : juce::AudioProcessorParameter::Listener
{
    std::atomic<int> values { 0 };
    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool) override {}
};

std::unique_ptr<VornelAudioProcessor> makeProcessorAs (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<VornelAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

void onHostThread (const std::function<void()>& steps)
{
    std::thread host (steps);
    host.join();
}

float plainValue (VornelAudioProcessor& p, const char* id)
{
    auto& found = parameter (p, id);
    return found.convertFrom0to1 (found.getValue());
}

float presetValue (int program, const char* id, VornelAudioProcessor& p)
{
    for (const auto& assignment : getFactoryPresets()[(size_t) program].assignments)
        if (assignment.parameterId == id)
            return parameter (p, id).convertFrom0to1 (parameter (p, id).convertTo0to1 (assignment.value));
    return parameter (p, id).convertFrom0to1 (parameter (p, id).getDefaultValue());
}
} // namespace

// Hosts hand a program change over through their message thread, after the values their own
// thread set meanwhile arrived with the blocks: those values are the host's later ones and stay.
TEST (ProgramChangeThreaded, ValuesArrivingWithTheBlocksBeforeTheProgramStay)
{
    VornelAudioProcessor processor;
    vornel::test::prepareAsHost (processor, 48000.0, 256);
    const auto program = 3;

    onHostThread ([&] {
        vornel::test::processSilentBlock (processor);
        parameter (processor, "INPUT_GAIN").setValueNotifyingHost (0.8f);
        parameter (processor, "OUTPUT_GAIN").setValueNotifyingHost (0.2f);
        vornel::test::processSilentBlock (processor);
    });
    // Set through the host's message thread, as from its own controls: the program replaces it.
    parameter (processor, "SAT_DRIVE").setValueNotifyingHost (0.9f);
    processor.setCurrentProgram (program);

    EXPECT_FLOAT_EQ (parameter (processor, "INPUT_GAIN").getValue(), 0.8f);
    EXPECT_FLOAT_EQ (parameter (processor, "OUTPUT_GAIN").getValue(), 0.2f);
    EXPECT_NEAR (plainValue (processor, "SAT_DRIVE"), presetValue (program, "SAT_DRIVE", processor), 1.0e-4f);
    EXPECT_NEAR (plainValue (processor, "B2_GAIN"), presetValue (program, "B2_GAIN", processor), 1.0e-4f);
    EXPECT_EQ (processor.getCurrentProgram(), program);
    const auto reloaded = saveAndReload (processor);
    EXPECT_NEAR (reloaded.inputGain, 0.8f, 1.0e-5f);
    EXPECT_NEAR (reloaded.finalTrim, 0.2f, 1.0e-5f);

    // Once a program has taken them into account, the next one sets them again.
    processor.setCurrentProgram (program + 1);
    EXPECT_NEAR (plainValue (processor, "INPUT_GAIN"), presetValue (program + 1, "INPUT_GAIN", processor), 1.0e-4f);

    // A program arriving more than a second of audio after the stream's value is the later word.
    onHostThread ([&] {
        vornel::test::processSilentBlock (processor);
        parameter (processor, "INPUT_GAIN").setValueNotifyingHost (0.8f);
        for (int i = 0; i < 48000 / 256 + 2; ++i)
            vornel::test::processSilentBlock (processor);
    });
    processor.setCurrentProgram (program);
    EXPECT_NEAR (plainValue (processor, "INPUT_GAIN"), presetValue (program, "INPUT_GAIN", processor), 1.0e-4f);

    // A state loaded after the stream's values is the host's latest word as well.
    onHostThread ([&] {
        vornel::test::processSilentBlock (processor);
        parameter (processor, "INPUT_GAIN").setValueNotifyingHost (0.8f);
        vornel::test::processSilentBlock (processor);
    });
    juce::MemoryBlock saved;
    VornelAudioProcessor other;
    other.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    processor.setCurrentProgram (program);
    EXPECT_NEAR (plainValue (processor, "INPUT_GAIN"), presetValue (program, "INPUT_GAIN", processor), 1.0e-4f);
}

// A host's program change never comes back to it as edits: a VST3 host re-reads the values when
// told that the program changed, other wrappers pass each value on without a gesture. The
// editor's controls follow either way, and the history gets one step named after the program.
TEST (ProgramChangeThreaded, AHostsProgramChangeReachesNoWrapperAsEdits)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType type;
        bool fromHostThread;
        bool valuesPassedOn;
    };
    const Case cases[] = {
        { "VST3, host thread", juce::AudioProcessor::wrapperType_VST3, true, false },
        { "VST3, message thread", juce::AudioProcessor::wrapperType_VST3, false, false },
        { "LV2, host thread", juce::AudioProcessor::wrapperType_LV2, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessorAs (c.type);
        WrapperEar wrapper;
        KnobEar knob;
        processor->addListener (&wrapper);
        parameter (*processor, "B2_GAIN").addListener (&knob);
        const auto program = 3;

        if (c.fromHostThread)
            onHostThread ([&] { processor->setCurrentProgram (program); });
        else
            processor->setCurrentProgram (program);

        EXPECT_EQ (wrapper.gestures.load(), 0);
        EXPECT_EQ (wrapper.values.load() > 0, c.valuesPassedOn);
        EXPECT_GE (wrapper.programChanges.load(), 1);
        EXPECT_GE (knob.values.load(), 1);
        EXPECT_EQ (processor->getCurrentProgram(), program);

        // Off the message thread the step is filed there, at a later tick of the rules' timer:
        // wait for it as long as a loaded machine may take.
        for (int i = 0; c.fromHostThread && i < 1000 && ! processor->getUndoManager().canUndo(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (processor->getUndoManager().getUndoDescription(), "Factory Preset: " + getFactoryPresets()[program].name);
        EXPECT_TRUE (processor->undo());
        EXPECT_NEAR (plainValue (*processor, "B2_GAIN"), presetValue (25, "B2_GAIN", *processor), 1.0e-4f);

        parameter (*processor, "B2_GAIN").removeListener (&knob);
        processor->removeListener (&wrapper);
    }
}
