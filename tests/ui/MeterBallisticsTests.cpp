#include <gtest/gtest.h>

#include "ui/MeterBallistics.h"

#include <cmath>

namespace meters = vornel::ui::meters;

TEST (MeterBallisticsTest, CoefficientsForSeventyFiveTicksPerSecond)
{
    // clang-format off
    const std::pair<double, float> table[] { { 0.005, 0.0695f }, { 0.018, 0.4768f }, { 0.040, 0.7165f }, { 0.090, 0.8623f },
                                             { 0.095, 0.8691f }, { 0.120, 0.8948f }, { 0.130, 0.9025f }, { 0.180, 0.9286f },
                                             { 0.210, 0.9385f } };
    // clang-format on
    for (const auto& [tau, c] : table)
        EXPECT_NEAR (meters::coefficient (tau), c, 1.0e-4f) << tau;
}

TEST (MeterBallisticsTest, LevelBarAttackReleaseHoldAndClip)
{
    struct Case
    {
        const char* what;
        meters::LevelBar before;
        float rmsIn, peakIn;
        bool clip, active;
        meters::LevelBar after;
    };
    const auto c = [] (double tau) { return (float) std::exp (-1.0 / (75.0 * tau)); };
    const float rise = c (0.018), fallActive = c (0.210), fallIdle = c (0.130), peakActive = c (0.090), peakIdle = c (0.120);
    const Case cases[] {
        // RMS rises with 18 ms, the peak jumps, the hold takes the new maximum for 64 ticks.
        { "attack", {}, -20.0f, -10.0f, false, true, { -100.0f * rise - 20.0f * (1 - rise), -10.0f, -10.0f, 64, 0 } },
        // RMS falls with 210 ms while active; the peak decays with 90 ms; the hold counts down.
        // clang-format off
        { "release active", { -10.0f, -5.0f, -5.0f, 10, 0 }, -40.0f, -40.0f, false, true,
          { -10.0f * fallActive - 40.0f * (1 - fallActive), -5.0f * peakActive - 40.0f * (1 - peakActive), -5.0f, 9, 0 } },
        // clang-format on
        // Inactive: -100 dB in, shorter falls (130 ms and 120 ms).
        // clang-format off
        { "release inactive", { -10.0f, -5.0f, -5.0f, 3, 0 }, -100.0f, -100.0f, false, false,
          { -10.0f * fallIdle - 100.0f * (1 - fallIdle), -5.0f * peakIdle - 100.0f * (1 - peakIdle), -5.0f, 2, 0 } },
        // clang-format on
        // After its 64 ticks the hold falls 0.32 dB per tick ...
        { "hold falls", { -12.0f, -12.0f, -3.0f, 0, 0 }, -12.0f, -12.0f, false, true, { -12.0f, -12.0f, -3.32f, 0, 0 } },
        // ... but not below the bar.
        { "hold meets bar", { -12.0f, -12.0f, -11.9f, 0, 0 }, -12.0f, -12.0f, false, true, { -12.0f, -12.0f, -12.0f, 0, 0 } },
        // Above +6 dB the peak stops at +6 while the hold keeps the raw peak.
        { "cap with raw hold", {}, -100.0f, 9.0f, false, true, { -100.0f, 6.0f, 9.0f, 64, 0 } },
        // A clip lights the indicator for 38 ticks; it then counts down.
        { "clip lit", {}, -100.0f, -100.0f, true, true, { -100.0f, -100.0f, -100.0f, 0, 38 } },
        { "clip counts down", { -100.0f, -100.0f, -100.0f, 0, 1 }, -100.0f, -100.0f, false, true, { -100.0f, -100.0f, -100.0f, 0, 0 } },
        // The peak never shows below the bar.
        { "peak at least rms", { -100.0f, -100.0f, -100.0f, 0, 0 }, 0.0f, -100.0f, false, true, { -100.0f * rise, -100.0f * rise, -100.0f * rise, 64, 0 } },
    };
    for (const auto& t : cases)
    {
        const auto a = meters::stepLevelBar (t.before, t.rmsIn, t.peakIn, t.clip, t.active);
        EXPECT_NEAR (a.rmsDb, t.after.rmsDb, 1.0e-3f) << t.what;
        EXPECT_NEAR (a.peakDb, t.after.peakDb, 1.0e-3f) << t.what;
        EXPECT_NEAR (a.holdDb, t.after.holdDb, 1.0e-3f) << t.what;
        EXPECT_EQ (a.holdTicks, t.after.holdTicks) << t.what;
        EXPECT_EQ (a.clipTicks, t.after.clipTicks) << t.what;
    }
}

TEST (MeterBallisticsTest, HoldStaysSixtyFourTicksThenFallsAndClipStaysThirtyEightTicks)
{
    meters::LevelBar bar;
    bar = meters::stepLevelBar (bar, -30.0f, -6.0f, true, true);
    int holdTicksAtPeak = 0, clipLitTicks = 1;
    for (int tick = 0; tick < 200; ++tick)
    {
        const float holdBefore = bar.holdDb;
        bar = meters::stepLevelBar (bar, -30.0f, -30.0f, false, true);
        if (bar.holdDb == holdBefore && holdBefore == -6.0f)
            ++holdTicksAtPeak;
        if (bar.clipTicks > 0)
            ++clipLitTicks;
        if (tick == 64)
        {
            EXPECT_NEAR (bar.holdDb, -6.32f, 1.0e-4f);
        }
    }
    EXPECT_EQ (holdTicksAtPeak, 64);
    EXPECT_EQ (clipLitTicks, 38);
    EXPECT_NEAR (bar.holdDb, bar.rmsDb, 1.0e-4f); // ended on the bar
}

TEST (MeterBallisticsTest, ReductionActivityAndTheInactiveFall)
{
    EXPECT_NEAR (meters::stepGainReduction (0.0f, -10.0f, true), 10.0f * (1 - 0.0695f), 1.0e-3f);
    EXPECT_NEAR (meters::stepGainReduction (10.0f, 0.0f, true), 10.0f * 0.9025f, 1.0e-3f);
    EXPECT_NEAR (meters::stepGainReduction (10.0f, -10.0f, false), 10.0f * 0.8691f, 1.0e-3f);
    EXPECT_EQ (meters::stepGainReduction (0.0f, 5.0f, true), 0.0f); // a gain rise shows no reduction
    EXPECT_NEAR (meters::stepDeEsser (0.0f, 40.0f), 24.0f * (1 - 0.0695f), 1.0e-3f);

    const std::pair<float, float> targets[] { { -100.0f, 0.0f }, { -96.0f, 0.0f }, { -30.0f, 0.0f }, { -19.0f, 0.5f }, { -8.0f, 1.0f }, { 3.0f, 1.0f } };
    for (const auto& [level, target] : targets)
        EXPECT_NEAR (meters::activityTarget (level, true), target, 1.0e-6f) << level;
    EXPECT_EQ (meters::activityTarget (0.0f, false), 0.0f);

    // The processor counts as idle 180 ms after its last block, or when bypassed.
    EXPECT_TRUE (meters::audioFlowing (false, 1000.0, 1180.0));
    EXPECT_FALSE (meters::audioFlowing (false, 1000.0, 1180.5));
    EXPECT_FALSE (meters::audioFlowing (true, 1000.0, 1000.0));
    EXPECT_FALSE (meters::audioFlowing (false, 0.0, 10.0));
}

TEST (MeterBallisticsTest, ReelStepPerRefresh)
{
    const double frame = 1.0 / 60.0;
    struct Case
    {
        const char* what;
        bool advanced, flowing, speed30;
        double expectedStep;
    };
    const Case cases[] {
        { "15 ips", false, true, false, 2.1 / 60.0 },
        { "30 ips", false, true, true, 3.75 / 60.0 },
        { "advanced view", true, true, false, 0.0 },
        { "bypassed or no audio yet", false, false, true, 0.0 },
    };
    for (const auto& c : cases)
    {
        meters::ReelState s;
        s = meters::stepReels (s, 10.0, c.advanced, c.flowing, c.speed30);
        EXPECT_EQ (s.phase, 0.0) << c.what << ": the first refresh only takes the time";
        s = meters::stepReels (s, 10.0 + frame, c.advanced, c.flowing, c.speed30);
        EXPECT_NEAR (s.phase, c.expectedStep, 1.0e-9) << c.what;
        EXPECT_EQ (s.moved, c.expectedStep > 0.0) << c.what;
    }

    // A gap above a quarter second moves nothing, and the next refresh carries on from there.
    meters::ReelState s { 1.0, 10.0, false };
    s = meters::stepReels (s, 10.3, false, true, false);
    EXPECT_EQ (s.phase, 1.0);
    EXPECT_FALSE (s.moved);
    s = meters::stepReels (s, 10.3 + frame, false, true, false);
    EXPECT_NEAR (s.phase, 1.0 + 2.1 / 60.0, 1.0e-9);

    // The angle wraps at ten turns: 0.01 before the wrap plus 0.21 lands at 0.2.
    s = meters::stepReels ({ meters::kReelWrap - 0.01, 1.0, false }, 1.0 + 0.1, false, true, false);
    EXPECT_NEAR (s.phase, 0.21 - 0.01, 1.0e-9);
}
