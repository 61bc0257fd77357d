/*
 * Checks the de-esser stage through a fixture that binds it to a parameter set and drives it with
 * StageDriver at one of three oversampling choices, where choice k runs its own core at the host
 * rate times 2^k. The tests cover a lookahead of five milliseconds in every core, a pure delay
 * with a zero meter under default settings, the meter following the active core's reduction, and
 * which core's state an oversampling change clears.
 */
#include "dsp/DeEsserStage.h"

#include "support/ParameterFixture.h"
#include "support/Signals.h"
#include "support/StageDriver.h"
#include "support/StageTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vornel::test::sine;

struct StageFixture
{
    vornel::test::ParameterFixture params;
    DeEsserStage stage;
    // The driver is built on the stage, so it is declared after it. The constructor's
    // bindParameters call likewise needs params to exist already.
    vornel::test::StageDriver driver { stage };

    StageFixture() { stage.bindParameters (params.parameters); }

    void prepare (double hostRate)
    {
        driver.setup = vornel::test::StageDriver::specFor (hostRate);
        driver.prepare();
    }

    /** Processes at an oversampling choice in sub-blocks and returns the largest meter value seen. */
    float process (std::vector<float>& left, std::vector<float>& right, int osIndex, int subBlock = 512)
    {
        // The fixture switches only when the index differs, because a change clears the new
        // choice's core. Repeated runs at one choice then keep their state.
        if (osIndex != driver.setup.oversamplingIndex)
            driver.changeOversampling (osIndex);
        auto largest = 0.0f;
        // The callback runs once per sub-block, so the result is the peak meter reading over the
        // run and not just the final one.
        driver.run (left, right, 2, subBlock, [&] { largest = std::max (largest, stage.meter()); });
        return largest;
    }
};
} // namespace

TEST (DeEsserStage, LookaheadLastsFiveMillisecondsAtEveryChoice)
{
    struct Case
    {
        double hostRate;
        int samples;
    };
    // At 44100 Hz, 5 ms is 220.5 samples and the stage gives 221. At 22050 Hz it is 110.25 and the
    // stage gives 110, so the count is rounded to nearest.
    for (const auto c : { Case { 44100.0, 221 }, Case { 48000.0, 240 }, Case { 22050.0, 110 }, Case { 192000.0, 960 } })
    {
        StageFixture f;
        f.prepare (c.hostRate);
        EXPECT_EQ (DeEsserStage::lookaheadSamples (c.hostRate), c.samples);
        for (int k = 0; k < 3; ++k)
        {
            // Core k holds the host-rate count shifted left by k, for example 221, 442 and 884
            // samples at 44100 Hz, so the delay lasts the same time at every choice.
            EXPECT_EQ (StageTestAccess::core (f.stage, k).getLookaheadSamples(), c.samples << k) << c.hostRate;
            EXPECT_DOUBLE_EQ (StageTestAccess::core (f.stage, k).getSampleRate(), c.hostRate * (1 << k));
        }
    }
}

TEST (DeEsserStage, DefaultSettingsOnlyDelayAndPublishZero)
{
    // The layout's defaults: switched off at amount 0.
    StageFixture f;
    f.prepare (44100.0);
    for (int k = 0; k < 3; ++k)
    {
        const auto rate = 44100.0 * (1 << k);
        const auto delay = static_cast<size_t> (221 << k);
        const auto input = sine (8000.0, rate, 8192, 0.5);
        auto left = input;
        auto right = input;
        EXPECT_EQ (f.process (left, right, k), 0.0f);
        // Only samples from the delay onward are compared, and bit for bit, since the first ones
        // come from the lookahead line's initial contents.
        for (auto i = delay; i < input.size(); ++i)
            ASSERT_EQ (left[i], input[i - delay]) << k << " " << i;
    }
}

TEST (DeEsserStage, PublishesTheReductionWhileActiveAndZeroWhenSwitchedOff)
{
    StageFixture f;
    f.params.set ("DEESS_BYPASS", 1.0f);
    f.params.set ("DEESS_AMOUNT", 75.0f);
    f.prepare (48000.0);

    // A 7.5 kHz sine written at 96 kHz, the rate core 1 runs at for a 48 kHz host. Its 19200
    // samples give 0.2 s for reduction to build up.
    auto left = sine (7500.0, 96000.0, 19200, 0.4);
    auto right = left;
    const auto largest = f.process (left, right, 1);
    EXPECT_GT (largest, 1.0f);
    EXPECT_LE (largest, 9.0f);
    // The stage's meter is the value published by the active core.
    EXPECT_EQ (f.stage.meter(), StageTestAccess::core (f.stage, 1).currentReductionDb.load());

    f.params.set ("DEESS_BYPASS", 0.0f);
    auto more = sine (7500.0, 96000.0, 512, 0.4);
    auto moreRight = more;
    f.process (more, moreRight, 1);
    EXPECT_EQ (f.stage.meter(), 0.0f);

    // An oversampling change clears the new choice's core only.
    f.params.set ("DEESS_BYPASS", 1.0f);
    auto again = sine (7500.0, 96000.0, 19200, 0.4);
    auto againRight = again;
    f.process (again, againRight, 1);
    ASSERT_GT (StageTestAccess::core (f.stage, 1).getChannel (0).reductionDb, 0.0f);
    // Moving to choice 2 leaves core 1's channel reduction intact. Returning to choice 1 resets
    // both that reduction and core 1's published value.
    f.driver.changeOversampling (2);
    EXPECT_GT (StageTestAccess::core (f.stage, 1).getChannel (0).reductionDb, 0.0f);
    f.driver.changeOversampling (1);
    EXPECT_EQ (StageTestAccess::core (f.stage, 1).getChannel (0).reductionDb, 0.0f);
    EXPECT_EQ (StageTestAccess::core (f.stage, 1).currentReductionDb.load(), 0.0f);
}
