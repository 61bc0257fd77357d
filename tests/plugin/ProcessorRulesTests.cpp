#include "plugin/PluginProcessor.h"
#include "support/ProcessorTestAccess.h"
#include "support/ChainSettings.h"

#include <gtest/gtest.h>

#include <cmath>

// The product's rules hold with no editor open: undo and redo, the tape reset, the delta switch.

namespace
{
using vornel::test::setParameter;

float plain (VornelAudioProcessor& p, const char* id)
{
    return p.getParameterStore().getRawParameterValue (id)->load();
}

/** One user gesture as its own undo step: the store records steps only when it flushes. */
void gesture (VornelAudioProcessor& p, const char* id, float value)
{
    p.getUndoManager().beginNewTransaction();
    auto& parameter = *p.getParameterStore().getParameter (id);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    parameter.endChangeGesture();
    p.getParameterStore().copyState();
}

/** RMS in dB of the last of `blocks` blocks of a 1 kHz sine at -20 dBFS, stereo, 48 kHz. */
float levelAt1kHz (VornelAudioProcessor& p, int blocks = 40)
{
    constexpr int n = 512;
    static double phase = 0.0;
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto x = 0.1f * (float) std::sin (phase);
            phase += juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
    }
    return juce::Decibels::gainToDecibels (buffer.getRMSLevel (0, 0, n));
}

bool pumpUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 400 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}
} // namespace

TEST (ProcessorRules, UndoAndRedoRestoreTheValueAndTheSound)
{
    VornelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (processor.undo()) << "a new instance has no history";

    const auto before = levelAt1kHz (processor);
    gesture (processor, "B2_GAIN", 12.0f);
    const auto boosted = levelAt1kHz (processor);
    ASSERT_GT (boosted - before, 6.0f);

    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (plain (processor, "B2_GAIN"), 0.0f);
    EXPECT_NEAR (levelAt1kHz (processor), before, 0.1f);

    ASSERT_TRUE (processor.redo());
    EXPECT_FLOAT_EQ (plain (processor, "B2_GAIN"), 12.0f);
    EXPECT_NEAR (levelAt1kHz (processor), boosted, 0.1f);
    EXPECT_FALSE (processor.redo());
}

TEST (ProcessorRules, UndoRaisesEveryStageFlagAndTheLatency)
{
    // The output trim raises no stage flag by itself: the step's bookkeeping must.
    VornelAudioProcessor processor;
    gesture (processor, "OUTPUT_GAIN", 6.0f);
    VornelProcessorTestAccess access (processor);
    access.clearStageFlags();
    VornelProcessorTestAccess (processor).latencyDirty().store (false);

    ASSERT_TRUE (processor.undo());
    EXPECT_TRUE (access.everyStageDirty());
    EXPECT_TRUE (VornelProcessorTestAccess (processor).latencyDirty().load());
}

TEST (ProcessorRules, TapeSnapshotsFollowUndoAndRedo)
{
    VornelAudioProcessor processor;
    processor.selectTapeMachine (VornelAudioProcessor::Classic);
    const auto classicDrive = plain (processor, "SAT_DRIVE");
    gesture (processor, "SAT_DRIVE", 24.0f);
    ASSERT_FLOAT_EQ (processor.getTapeMachineSnapshot (1).drive, 24.0f);

    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (processor.getTapeMachineSnapshot (1).drive, classicDrive);
    EXPECT_EQ (processor.getTapeMachineSnapshot (1), processor.readLiveTapeSnapshot());

    ASSERT_TRUE (processor.redo());
    EXPECT_FLOAT_EQ (processor.getTapeMachineSnapshot (1).drive, 24.0f);

    // Undoing a machine switch: the machine selected again keeps what the parameters now hold,
    // and the machine left keeps its own settings.
    processor.selectTapeMachine (VornelAudioProcessor::Vintage);
    const auto vintage = processor.getTapeMachineSnapshot (2);
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (std::lround (plain (processor, "SAT_MACHINE")), 1);
    EXPECT_FLOAT_EQ (plain (processor, "SAT_DRIVE"), 24.0f);
    EXPECT_EQ (processor.getTapeMachineSnapshot (1), processor.readLiveTapeSnapshot());
    EXPECT_EQ (processor.getTapeMachineSnapshot (2), vintage);
}

TEST (ProcessorRules, ResetTapeIsOneStepToDefaultMachinesAndRestartsTheTape)
{
    VornelAudioProcessor processor;
    processor.selectTapeMachine (VornelAudioProcessor::Classic);
    gesture (processor, "SAT_DRIVE", 20.0f);
    processor.selectTapeMachine (VornelAudioProcessor::Vintage);
    VornelProcessorTestAccess (processor).clearStageFlags();

    processor.resetTape();
    EXPECT_EQ (std::lround (plain (processor, "SAT_MACHINE")), 0);
    EXPECT_TRUE (VornelProcessorTestAccess (processor).tapeRestartRequested());
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ (processor.getTapeMachineSnapshot (m), defaultTapeMachineSnapshots()[(size_t) m]) << m;
    EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Reset Tape");

    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (std::lround (plain (processor, "SAT_MACHINE")), 2);
}

TEST (ProcessorRules, DeltaSwitchesOffWhenTheDeEsserGoesOutWithNoEditor)
{
    VornelAudioProcessor processor;
    setParameter (processor, "DEESS_BYPASS", 1.0f);
    setParameter (processor, "DEESS_DELTA", 1.0f);

    // With the de-esser in, delta stays on across several of the rule's passes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_GT (plain (processor, "DEESS_DELTA"), 0.5f);

    setParameter (processor, "DEESS_BYPASS", 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return plain (processor, "DEESS_DELTA") < 0.5f; }));
    ASSERT_EQ (processor.getActiveEditor(), nullptr);
}

TEST (ProcessorRules, ChangesTheProductMakesByItselfNeverBecomeUndoSteps)
{
    // A saved state holding Delta on with the de-esser out: saved before the rule could run.
    juce::MemoryBlock saved;
    {
        VornelAudioProcessor source;
        setParameter (source, "DEESS_BYPASS", 0.0f);
        setParameter (source, "DEESS_DELTA", 1.0f);
        setParameter (source, "B1_Q", 3.3f); // a skewed range: its value must flush as loaded
        source.getStateInformation (saved);
    }

    VornelAudioProcessor processor;
    gesture (processor, "B2_GAIN", 5.0f); // history from before the load goes with it
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    // The rule switches Delta off; the store's timer flushes its tree meanwhile (a real flush:
    // the message loop runs well past both timers).
    ASSERT_TRUE (pumpUntil ([&] { return plain (processor, "DEESS_DELTA") < 0.5f; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1200);
    EXPECT_FALSE (processor.getUndoManager().canUndo()) << processor.getUndoManager().getUndoDescription();

    // The user's own change is the one step, and its Undo leaves the rule's change alone.
    gesture (processor, "B3_GAIN", -4.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (plain (processor, "B3_GAIN"), 0.0f);
    EXPECT_LT (plain (processor, "DEESS_DELTA"), 0.5f);
    EXPECT_FALSE (processor.getUndoManager().canUndo()) << processor.getUndoManager().getUndoDescription();
}

// The store may flush at any moment while the rule writes (here: from the parameter's own
// listener, as a host thread's copyState could): the rule's change still makes no step, and the
// user's step undoes only the user's change.
TEST (ProcessorRules, TheRulesChangeStaysOutOfTheHistoryWhateverTheStoreFlushesMeanwhile)
{
    VornelAudioProcessor processor;
    setParameter (processor, "DEESS_BYPASS", 1.0f);
    setParameter (processor, "DEESS_DELTA", 1.0f);
    processor.getParameterStore().copyState();
    processor.getUndoManager().clearUndoHistory();

    // Flushes whenever Delta's parameter says anything: its value, or a gesture's start or end.
    struct FlushOnChange final : juce::AudioProcessorParameter::Listener
    {
        explicit FlushOnChange (juce::AudioProcessorValueTreeState& s) : store (s) {}
        void parameterValueChanged (int, float) override { store.copyState(); }
        void parameterGestureChanged (int, bool) override { store.copyState(); }
        juce::AudioProcessorValueTreeState& store;
    } flusher (processor.getParameterStore());
    auto& delta = *processor.getParameterStore().getParameter ("DEESS_DELTA");
    delta.addListener (&flusher);

    gesture (processor, "DEESS_BYPASS", 0.0f); // the user takes the de-esser out
    VornelProcessorTestAccess (processor).tickRules();
    processor.getParameterStore().copyState();
    delta.removeListener (&flusher);
    ASSERT_LT (plain (processor, "DEESS_DELTA"), 0.5f);

    ASSERT_TRUE (processor.undo());
    EXPECT_GT (plain (processor, "DEESS_BYPASS"), 0.5f) << "one Undo puts the de-esser back";
    EXPECT_LT (plain (processor, "DEESS_DELTA"), 0.5f) << "and leaves the rule's change alone";
    EXPECT_FALSE (processor.getUndoManager().canUndo()) << processor.getUndoManager().getUndoDescription();
}
