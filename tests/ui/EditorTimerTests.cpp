// The editor's timer: meters, the de-esser's delta and the preset name.

#include "support/ProcessorTestAccess.h"
#include "ui/EditorTestFixture.h"

using namespace vornel::test::ui;

TEST_F (EditorTest, TimerFollowsTheMetersWhileAudioFlowsAndLetsThemFallWhenItStops)
{
    openEditor();
    auto& e = *editor;
    // Stopping the timer leaves the test to drive every update through Access::tick, so the tick
    // counts checked below are exact.
    Access::stopTimer (e);
    auto& meters = VornelProcessorTestAccess (*processor).meters();
    // Each call publishes one block of readings and stamps it with the current time, so the editor
    // treats audio as flowing on the next tick.
    auto feed = [&meters] {
        vornel::editor::MeterReadings readings;
        readings.rmsDb[0] = -12.0f;
        readings.peakDb[0] = -3.0f;
        readings.clipped[0] = true;
        readings.compGainDb = -6.0f;
        readings.tapeLevelDb = -8.0f;
        meters.publish (readings);
        meters.stampBlock (juce::Time::getMillisecondCounterHiRes());
    };
    for (int tick = 0; tick < 40; ++tick)
    {
        feed();
        Access::tick (e);
    }
    EXPECT_NEAR (Access::rmsShown (e, 0), -12.0f, 0.05f);
    EXPECT_EQ (Access::clipTicks (e, 0), 38);
    // The readings carry -6 dB of compressor gain, and the readout shows its size as "6.0 dB".
    EXPECT_EQ (Access::grReadout (e).getText(), "6.0 dB");
    EXPECT_GT (Access::tapeActivity (e), 0.9f);
    // Only channel 0 is ever published, so channel 1 must stay at the meter floor.
    EXPECT_EQ (Access::rmsShown (e, 1), -100.0f) << "a silent channel stays at the bottom";

    // No block for more than 180 ms: everything falls, the readout returns to 0.0 dB.
    meters.stampBlock (juce::Time::getMillisecondCounterHiRes() - 200.0);
    // Without a fresh stamp, 400 ticks give every meter time to fall all the way to its floor.
    for (int tick = 0; tick < 400; ++tick)
        Access::tick (e);
    EXPECT_NEAR (Access::rmsShown (e, 0), -100.0f, 0.01f);
    EXPECT_EQ (Access::clipTicks (e, 0), 0);
    EXPECT_EQ (Access::grReadout (e).getText(), "0.0 dB");
    EXPECT_LT (Access::tapeActivity (e), 0.001f);
}

TEST_F (EditorTest, DeltaIsSwitchedOffWhenTheDeEsserSwitchChanges)
{
    openEditor();
    auto& e = *editor;
    Access::stopTimer (e);
    setPlain ("DEESS_BYPASS", 1.0f);
    setPlain ("DEESS_DELTA", 1.0f);
    // With the de-esser bypassed, a tick leaves the delta switch as it was.
    Access::tick (e);
    EXPECT_EQ (plain ("DEESS_DELTA"), 1.0f);

    // The processor applies the rule on the message thread.
    setPlain ("DEESS_BYPASS", 0.0f);
    // The rule runs on the message thread, so the loop is pumped until the change lands.
    EXPECT_TRUE (pumpUntil ([this] { return plain ("DEESS_DELTA") == 0.0f; }));
}

TEST_F (EditorTest, PresetNameShowsTheCurrentPresetWithoutItsCategory)
{
    openEditor();
    auto& e = *editor;
    Access::stopTimer (e);
    // A factory preset's name drops the category before " | ", so "Drums | Punch Glue" shows as
    // "Punch Glue".
    processor->getPresetManager().restoreState (PresetManager::Source::Factory, 0, "Drums | Punch Glue", false);
    Access::tick (e);
    EXPECT_EQ (Access::presetNameButton (e).getButtonText(), "Punch Glue");
    // A user preset keeps its whole name, " | " included.
    processor->getPresetManager().restoreState (PresetManager::Source::User, 0, "Mine | Two", true);
    Access::tick (e);
    EXPECT_EQ (Access::presetNameButton (e).getButtonText(), "Mine | Two");
}
