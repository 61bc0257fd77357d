/*
 * Drives the whole processor through ProcessorDriver to stress the tape and distortion path and to
 * check the tape meter. The first test feeds full-scale noise with 24 dB of input gain through
 * every rate, oversampling choice, machine, speed and style. It checks that the output stays
 * finite and bounded, that processing allocates nothing and that the meter reads. The second
 * checks that the meter falls to -100 dB once SAT_BYPASS is 0.
 */
#include "plugin/PluginProcessor.h"
#include "support/ProcessorTestAccess.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorDriver.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The distortion and tape stages as the host reaches them: through prepareToPlay and processBlock,
// with machine, speed and style changes, crossfades and reset requests along the way.

TEST (TapePathThroughProcessor, FullScaleNoiseAtPlus24DbThroughEveryMachineSpeedStyleAndRate)
{
    std::mt19937 random (99);
    const int hostBlock = 512;

    for (const double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        for (int os = 0; os < 3; ++os)
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " os " << os);
            vornel::test::ProcessorDriver d (rate, hostBlock, 2,
                                             // clang-format off
                                             { { "OS_FACTOR", float (os) }, { "EQ_BYPASS", 1.0f }, { "INPUT_GAIN", 24.0f },
                                               { "OUTPUT_PROTECT_ON", 0.0f }, { "DIST_DRIVE", 36.0f }, { "SAT_DRIVE", 30.0f },
                                               { "SAT_HFSOFT", 12.0f }, { "SAT_LFBUMP", 6.0f } });
            // clang-format on
            juce::AudioBuffer<float> buffer (2, hostBlock);
            bool finite = true;
            float peak = 0.0f;
            // Summed over all 72 blocks of one rate and oversampling pass: 3 machines, 2 speeds, 4
            // styles, 3 blocks each.
            std::int64_t allocations = 0;

            // Every machine x speed x style in turn, three blocks each: a machine change often
            // lands inside the previous 80 ms fade. Now and then a reset request and a stage
            // switched off and on again.
            int block = 0;
            for (int machine = 0; machine < 3; ++machine)
                // clang-format off
            for (int speed = 0; speed < 2; ++speed)
            for (int style = 0; style < 4; ++style)
            {
                // SAT_BYPASS is 0 only for style 2 at speed 1, so the tape stage goes off for
                // those blocks and back on at the next step; DIST_MIX drops to 40 for style 3
                // only.
                d.set ({ { "SAT_MACHINE", float (machine) }, { "SAT_SPEED", float (speed) }, { "DIST_STYLE", float (style) },
                         { "SAT_BYPASS", style == 2 && speed == 1 ? 0.0f : 1.0f }, { "DIST_MIX", style == 3 ? 40.0f : 100.0f } });
                if (style == 1)
                    VornelProcessorTestAccess (d.processor).requestTapeRestart();

                for (int k = 0; k < 3; ++k, ++block)
                {
                    vornel::test::fillNoise (buffer, random, 1.0f);

                    // Built after fillNoise, so only allocations made inside processBlock are
                    // counted.
                    vornel::test::AllocationCounter counter;
                    d.processBlock (buffer);
                    allocations += counter.count();
                            // clang-format on

                            for (int ch = 0; ch < 2; ++ch)
                                for (int i = 0; i < hostBlock; ++i)
                                {
                                    const auto v = buffer.getSample (ch, i);
                                    finite = finite && std::isfinite (v);
                                    peak = std::max (peak, std::abs (v));
                                }
                        }
                    }

            EXPECT_TRUE (finite);
            // With output protection off nothing clamps the peak, so below 4.0 (about +12 dBFS)
            // bounds the gain, and above 0.01 rules out silence.
            EXPECT_LT (peak, 4.0f);
            EXPECT_GT (peak, 0.01f);
            EXPECT_EQ (allocations, 0);
            // Also holds at the -100 dB rest value; it fails only on NaN or a lower reading.
            EXPECT_GE (d.processor.getMeters().read().tapeLevelDb, -100.0f);
        }
    }
}

TEST (TapePathThroughProcessor, TapeMeterRestsWhileTheStageIsOffAndMovesWhileOn)
{
    vornel::test::ProcessorDriver d (44100.0, 441, 2, { { "OS_FACTOR", 0.0f } });
    juce::AudioBuffer<float> buffer (2, 441);
    auto fill = [&buffer] {
        // A 0.5 sine at 0.06 radians a sample, about 421 Hz at 44100 Hz, refilled before each
        // block because processBlock writes its output into the buffer.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.06f * float (i)));
    };

    fill();
    d.processBlock (buffer);
    EXPECT_GT (d.processor.getMeters().read().tapeLevelDb, -40.0f);

    d.set ("SAT_BYPASS", 0.0f);
    fill();
    d.processBlock (buffer);
    // Exactly -100 after one block with the stage off, against above -40 while it ran.
    EXPECT_EQ (d.processor.getMeters().read().tapeLevelDb, -100.0f);
}
