/*
 * Exercises ConsoleStage through a fixture that binds it to a parameter set, prepares it through a
 * StageDriver at a chosen host rate, oversampling index and channel count, then sets CONSOLE_MODE
 * and CONSOLE_AMOUNT. Each test pushes generated signals through the driver in sub-blocks and
 * checks the output samples, the level meter, and analysis values read through StageTestAccess
 * (crest, darkness, mid ratio, window count). Together they pin down silence, bit-exact
 * pass-through when inactive, analysis window timing that does not depend on sub-block sizes, the
 * Focus saturator's shape, mono channel handling, and allocation-free processing.
 */
#include "dsp/ConsoleStage.h"

#include "dsp/AnalysisWindow.h"
#include "support/AllocationCounter.h"
#include "support/ParameterFixture.h"
#include "support/Signals.h"
#include "support/StageDriver.h"
#include "support/StageTestAccess.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vornel::test::noise;
using vornel::test::Scaling;
using vornel::test::sine;

// The driver is declared after the stage, so by member initialisation order the stage is already
// constructed when it is handed to the driver's constructor.
struct ConsoleFixture
{
    vornel::test::ParameterFixture params;
    ConsoleStage console;
    vornel::test::StageDriver driver;
    double hostRate;
    int osIndex;

    // Defaults give a 48 kHz stereo Focus instance at full amount with no oversampling.
    ConsoleFixture (double rate = 48000.0, int oversampling = 0, int channels = 2, int mode = ConsoleStage::focus, float amount = 100.0f)
        : driver (console, rate, oversampling, channels), hostRate (rate), osIndex (oversampling)
    {
        // Parameters are bound before the driver prepares the stage, and mode and amount are
        // written only after prepare, so every test starts from the requested values.
        console.bindParameters (params.parameters);
        driver.prepare();
        params.set ("CONSOLE_MODE", (float) mode);
        params.set ("CONSOLE_AMOUNT", amount);
    }

    // Rate inside the oversampler: index 0, 1, 2 gives 1x, 2x, 4x, so 44100 Hz at index 2 runs the
    // chain at 176400 Hz.
    double chainRate() const { return hostRate * (1 << osIndex); }
    float levelDb() const { return console.meter(); }

    // Runs the stage over the signal in sub-blocks of the given sizes, cycling through them.
    void process (std::vector<float>& left, std::vector<float>& right, int numChannels,
                  const std::vector<int>& subBlocks = { 512 })
    {
        driver.run (left, right, numChannels, subBlocks);
    }
};

// Labels the mode numbers 0 to 3 used by the test loops in failure messages; any other index reads
// outside the table.
const char* modeName (int mode)
{
    static const char* names[] = { "Clean", "Thick", "Punch", "Focus" };
    return names[mode];
}
} // namespace

// 4000 samples in 700-sample sub-blocks leaves a short final block of 500, so the silence check
// also covers a partial block.
TEST (ConsoleStage, SilenceStaysExactlyZeroInEveryMode)
{
    for (int mode = 0; mode < 4; ++mode)
        for (int channels = 1; channels <= 2; ++channels)
        {
            ConsoleFixture fx (48000.0, 0, channels, mode, 100.0f);
            // The right buffer is checked even for a mono instance: the stage must leave it at
            // zero as well.
            std::vector<float> left (4000, 0.0f), right (4000, 0.0f);
            fx.process (left, right, channels, { 700 });

            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ (left[i], 0.0f) << modeName (mode) << " channels " << channels << " sample " << i;
                ASSERT_EQ (right[i], 0.0f) << modeName (mode);
            }
            // Silence reads as the meter's floor of -100 dB rather than minus infinity.
            EXPECT_EQ (fx.levelDb(), -100.0f) << modeName (mode);
            // For active modes the analysis of silence must report a crest of 0 and a darkness of
            // 1.
            if (mode != ConsoleStage::clean)
            {
                EXPECT_EQ (StageTestAccess::crest (fx.console), 0.0f);
                EXPECT_EQ (StageTestAccess::darkness (fx.console), 1.0f);
            }
        }
}

// Clean mode at full amount and each active mode at zero amount must return the input unchanged,
// still meter it, and leave the analysis window count at 0.
TEST (ConsoleStage, CleanOrZeroAmountPassesBitForBitAndMetersTheSubBlock)
{
    struct Case
    {
        int mode;
        float amount;
    };
    for (const auto& c : { Case { ConsoleStage::clean, 100.0f }, Case { ConsoleStage::thick, 0.0f },
                           Case { ConsoleStage::punch, 0.0f }, Case { ConsoleStage::focus, 0.0f } })
    {
        ConsoleFixture fx (48000.0, 0, 2, c.mode, c.amount);
        const auto inputLeft = noise (1000, 1), inputRight = noise (1000, 2);
        auto left = inputLeft, right = inputRight;
        fx.process (left, right, 2, { 1000 });
        EXPECT_EQ (left, inputLeft) << modeName (c.mode);
        EXPECT_EQ (right, inputRight) << modeName (c.mode);

        double sum = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
            sum += (double) left[i] * left[i] + (double) right[i] * right[i];
        // The expected level is the RMS over both channels: 1000 samples times 2 channels gives
        // the 2000 divisor.
        EXPECT_NEAR (fx.levelDb(), 20.0 * std::log10 (std::sqrt (sum / 2000.0)), 1e-4);
        EXPECT_EQ (StageTestAccess::windowCount (fx.console), 0) << "the analysis stands still while inactive";
    }
}

// Modes 1 to 3 at full amount must change low-level noise in at least one sample.
TEST (ConsoleStage, EveryActiveModeColoursTheSignal)
{
    for (int mode = 1; mode < 4; ++mode)
    {
        ConsoleFixture fx (48000.0, 0, 2, mode, 100.0f);
        const auto input = noise (4800, 9, 0.3f);
        auto left = input, right = input;
        fx.process (left, right, 2);
        EXPECT_NE (left, input) << modeName (mode);
    }
}

// Checks the analysis values after two full 20 ms windows (960 samples at 48 kHz), one window per
// sub-block.
TEST (ConsoleStage, AnalysisMeasuresMidRatioCrestAndDarkness)
{
    constexpr double rate = 48000.0;
    const int window = vornel::analysis::windowLength (rate);
    ASSERT_EQ (window, 960);

    struct Case
    {
        const char* name;
        std::vector<float> left, right;
        int channels;
        float midRatio, crest, darkness, tolerance;
    };

    // A sine's crest factor is sqrt 2, about 3.01 dB; the expected analysis value is that dB
    // figure divided by 20, about 0.1505.
    const double crestOfSine = 20.0 * std::log10 (std::sqrt (2.0)) / 20.0;
    // At 1000 Hz, 2 sin(pi 1000 / 48000) is about 0.1308; times 3.8 gives 0.497, so the expected
    // darkness is about 0.503, while 50 Hz gives about 0.975.
    const auto darknessOf = [&] (double hz) {
        // First differences of a sine: 2 sin(pi f / R) times its level.
        return (float) (1.0 - std::min (1.0, 3.8 * 2.0 * std::sin (juce::MathConstants<double>::pi * hz / rate)));
    };

    // Two windows: the second one starts with the previous window's last sample as history.
    const int n = 2 * window;
    const auto tone = sine (1000.0, rate, n, 0.5f);
    std::vector<float> inverted (tone);
    for (auto& v : inverted)
        v = -v;

    std::vector<Case> cases;
    cases.push_back ({ "identical", tone, tone, 2, 1.0f, (float) crestOfSine, darknessOf (1000.0), 1e-4f });
    // A polarity-inverted right channel must drive the mid ratio to 0, while identical channels
    // give 1.
    cases.push_back ({ "opposite", tone, inverted, 2, 0.0f, (float) crestOfSine, darknessOf (1000.0), 1e-4f });
    // The low sine starts at a phase offset of 0.3 and uses a crest of -1, which the loop below
    // treats as "skip the crest check".
    cases.push_back ({ "low sine", sine (50.0, rate, n, 0.5f, 0.3), sine (50.0, rate, n, 0.5f, 0.3), 2, 1.0f, -1.0f, darknessOf (50.0), 1e-3f });
    // A mono instance must report a mid ratio of 1, the same as identical stereo channels.
    cases.push_back ({ "mono", tone, tone, 1, 1.0f, (float) crestOfSine, darknessOf (1000.0), 1e-4f });

    for (auto& c : cases)
    {
        ConsoleFixture fx (rate, 0, c.channels, ConsoleStage::thick, 50.0f);
        fx.process (c.left, c.right, c.channels, { window });
        EXPECT_NEAR (StageTestAccess::midRatio (fx.console), c.midRatio, 1e-6) << c.name;
        // Negative expected crests mark cases whose crest is not checked.
        if (c.crest >= 0.0f)
        {
            EXPECT_NEAR (StageTestAccess::crest (fx.console), c.crest, c.tolerance) << c.name;
        }
        EXPECT_NEAR (StageTestAccess::darkness (fx.console), c.darkness, c.tolerance) << c.name;
    }
}

// A 0.5 amplitude cosine over exactly one window has an RMS of 0.5 / sqrt 2, so the meter must
// read about -9.03 dB.
TEST (ConsoleStage, LevelMeterReadsTheWindowRms)
{
    ConsoleFixture fx (48000.0, 0, 2, ConsoleStage::focus, 30.0f);
    // A cosine: its first sample is not silence, so the window opens on it.
    auto left = sine (1000.0, 48000.0, 960, 0.5f, std::numbers::pi / 2.0), right = left;
    fx.process (left, right, 2, { 960 });
    EXPECT_NEAR (fx.levelDb(), 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 1e-3);
}

// At 44100 Hz the window is 882, 1764 or 3528 samples for oversampling index 0, 1, 2, the 20 ms
// length at each chain rate.
TEST (ConsoleStage, WindowsCloseEveryTwentyMillisecondsAcrossOddSubBlocks)
{
    for (const int os : { 0, 1, 2 })
    {
        const double hostRate = 44100.0;
        const int window = vornel::analysis::windowLength (hostRate * (1 << os));
        EXPECT_EQ (window, 882 * (1 << os));

        for (int mode = 1; mode < 4; ++mode)
        {
            // Five full windows plus 123 samples, so 123 samples remain in the open window at the
            // end of each run.
            const auto inputLeft = noise (5 * window + 123, 4), inputRight = noise (5 * window + 123, 5);

            ConsoleFixture whole (hostRate, os, 2, mode, 80.0f);
            auto wholeLeft = inputLeft, wholeRight = inputRight;
            whole.process (wholeLeft, wholeRight, 2, { (int) inputLeft.size() });

            // The windows must close at the same samples whatever the sub-block sizes, so the
            // output matches the single-block run bit for bit.
            ConsoleFixture odd (hostRate, os, 2, mode, 80.0f);
            auto oddLeft = inputLeft, oddRight = inputRight;
            // Sub-block sizes cycle through 1, 37, 881, 5, 1999 and 3, so window edges land at
            // many positions inside blocks.
            odd.process (oddLeft, oddRight, 2, { 1, 37, 881, 5, 1999, 3 });

            EXPECT_EQ (oddLeft, wholeLeft) << modeName (mode) << " os " << os;
            EXPECT_EQ (oddRight, wholeRight) << modeName (mode) << " os " << os;
            // The window count reports the samples gathered in the still-open window: the 123 left
            // after five closed windows.
            EXPECT_EQ (StageTestAccess::windowCount (odd.console), 123);
            EXPECT_EQ (StageTestAccess::crest (odd.console), StageTestAccess::crest (whole.console));
        }
    }
}

// window - 1 samples must leave darkness and mid ratio at their initial 0.5; one more sample
// closes the window, changes darkness and resets the count to 0.
TEST (ConsoleStage, AnalysisChangesOnlyWhereAWindowCloses)
{
    ConsoleFixture fx (48000.0, 0, 2, ConsoleStage::thick, 100.0f);
    const int window = StageTestAccess::analysisWindow (fx.console);
    auto left = noise (window - 1, 8), right = noise (window - 1, 9);
    fx.process (left, right, 2, { 100 });
    EXPECT_EQ (StageTestAccess::darkness (fx.console), 0.5f);
    EXPECT_EQ (StageTestAccess::midRatio (fx.console), 0.5f);

    std::vector<float> one { 0.2f }, two { 0.1f };
    fx.process (one, two, 2);
    EXPECT_NE (StageTestAccess::darkness (fx.console), 0.5f);
    EXPECT_EQ (StageTestAccess::windowCount (fx.console), 0);
}

// Steps across -40 to 40 and requires the saturator never to decrease and to keep the input's
// sign.
TEST (ConsoleStage, FocusSaturatorHoldsAtItsTurningPoint)
{
    for (const float h : { 0.02f, 0.1f, 0.3f })
    {
        // Where v - h v^3 stops rising: its slope 1 - 3 h v^2 is zero at 1 / sqrt (3 h), about
        // 1.826 for h = 0.1.
        const float turningPoint = 1.0f / std::sqrt (3.0f * h);
        float previous = ConsoleStage::focusSaturate (-40.0f, h);
        for (float v = -40.0f; v <= 40.0f; v += 0.01f)
        {
            const float y = ConsoleStage::focusSaturate (v, h);
            ASSERT_GE (y, previous) << "h " << h << " v " << v;
            ASSERT_TRUE (v > 0.0f ? y >= 0.0f : y <= 0.0f) << "h " << h << " v " << v;
            previous = y;

            if (std::abs (v) < turningPoint)
            {
                // Below the turning point the output must equal this polynomial plus a small
                // fifth-order term in p, clamped to plus or minus 1.3.
                const float p = v - h * v * v * v;
                const float q = p + 0.06f * h * p * v * v * v * v;
                ASSERT_NEAR (y, std::clamp (q, -1.3f, 1.3f), 1e-5f) << "unchanged below the turning point";
            }
        }
    }
}

// 0.9 times 10^(24 / 20) is about 14.26, the peak that reaches the stage after +24 dB of gain.
TEST (ConsoleStage, HotInputKeepsItsPolarityInFocus)
{
    // +24 dB of input gain ahead of the stage: a 0.9 peak arrives at about 14.3.
    ConsoleFixture fx (48000.0, 0, 2, ConsoleStage::focus, 100.0f);
    std::vector<float> left (64, 14.3f), right (64, 14.3f);
    fx.process (left, right, 2);
    EXPECT_GT (left[0], 0.0f);
    EXPECT_GT (right[0], 0.0f);

    // A negative hot input on a mono instance must stay negative.
    ConsoleFixture mono (48000.0, 0, 1, ConsoleStage::focus, 100.0f);
    std::vector<float> negative (64, -14.3f), unused (64, 0.0f);
    mono.process (negative, unused, 1);
    EXPECT_LT (negative[0], 0.0f);
}

// At 2x the mono instance must leave the right buffer bit-identical and the left one finite.
TEST (ConsoleStage, MonoPunchTouchesOnlyTheInstanceChannel)
{
    // A mono instance at 2x runs its chain on the oversampler's two-channel block.
    ConsoleFixture fx (48000.0, 1, 1, ConsoleStage::punch, 100.0f);
    auto left = noise (4096, 12), right = noise (4096, 13);
    const auto untouched = right;
    fx.process (left, right, 1);
    EXPECT_EQ (right, untouched);
    for (const float v : left)
        ASSERT_TRUE (std::isfinite (v));

    // Even handed both channels, the compressor only runs the one it keeps state for.
    fx.process (left, right, 2);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]));
}

TEST (ConsoleStage, PunchCompressesHotMaterialHarderThanQuietMaterial)
{
    // Runs one second of a 200 Hz sine and measures output power against an ideal sine recomputed
    // in double over the second half, from sample 24000, and returns the ratio in dB.
    const auto gainOf = [] (float amplitude) {
        ConsoleFixture fx (48000.0, 0, 2, ConsoleStage::punch, 100.0f);
        auto left = sine (200.0, 48000.0, 48000, amplitude, 0.0, Scaling::inFloat), right = left;
        fx.process (left, right, 2);
        double in = 0.0, out = 0.0;
        for (size_t i = 24000; i < left.size(); ++i)
        {
            const double x = amplitude * std::sin (juce::MathConstants<double>::twoPi * 200.0 * (double) i / 48000.0);
            in += x * x;
            out += (double) left[i] * left[i];
        }
        return 10.0 * std::log10 (out / in);
    };

    // A 0.9 sine must end up at least 1 dB lower, relative to its input, than a 0.05 sine.
    EXPECT_LT (gainOf (0.9f), gainOf (0.05f) - 1.0);
}

TEST (ConsoleStage, StaysFiniteAtEveryRateAndOversamplingChoice)
{
    // Covers host rates from 8 kHz to 192 kHz, each oversampling index and each active mode, with
    // noise passed a level argument of 4.
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int os : { 0, 1, 2 })
            for (int mode = 1; mode < 4; ++mode)
            {
                ConsoleFixture fx (rate, os, 2, mode, 100.0f);
                auto left = noise (20000, 21, 4.0f), right = noise (20000, 22, 4.0f);
                fx.process (left, right, 2, { 4096 });
                for (size_t i = 0; i < left.size(); ++i)
                    ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]) && std::abs (left[i]) < 20.0f)
                        << modeName (mode) << " " << rate << " os " << os;
            }
}

// The counter is created after the fixture has prepared the stage, so only mode changes, stereo
// and mono processing, an oversampling change and reset are counted.
TEST (ConsoleStage, ProcessesAndDesignsWithoutAllocating)
{
    ConsoleFixture fx (48000.0, 2, 2, ConsoleStage::punch, 100.0f);
    auto left = noise (4096, 1), right = noise (4096, 2);

    auto* modeValue = fx.params.apvts.getRawParameterValue ("CONSOLE_MODE");
    const std::vector<int> subBlocks { 1000, 3000 };

    vornel::test::AllocationCounter counter;
    for (int mode = 0; mode < 4; ++mode)
    {
        // Writes the mode straight into the parameter's atomic value, switching modes between
        // process calls.
        modeValue->store ((float) mode);
        fx.process (left, right, 2, subBlocks);
        fx.process (left, right, 1, subBlocks);
    }
    fx.driver.changeOversampling (1);
    fx.process (left, right, 2, subBlocks);
    fx.console.reset();
    EXPECT_EQ (counter.count(), 0);
}
