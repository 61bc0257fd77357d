/*
 * Runs the compressor and de-esser through the full processor with every other stage switched off,
 * feeding buffers in place block by block and recording the extreme meter readings after each
 * block. As these tests expect, a BYPASS value of 1 puts a stage in the path and 0 takes it out.
 * The tests cover the reported lookahead latency, nulling against a delayed input when nothing is
 * reduced, meters returning to 0 once both stages are out, finite output across host rates and
 * oversampling choices, latency after oversampling changes, and allocation-free processing.
 */
#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ChainSettings.h"
#include "support/ProcessorDriver.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

// The compressor and de-esser stages as the host reaches them: through prepareToPlay and
// processBlock, with the processor's meters.

namespace
{
/** Everything but the two dynamics stages out of the path, no output clamp. */
struct DynamicsDriver : vornel::test::ProcessorDriver
{
    DynamicsDriver (double rate, int maxBlock, int osChoice)
    {
        // Every stage goes off first, and the console amount and oversampling choice are set, all
        // before prepare, so the processor is prepared with the path these tests measure.
        vornel::test::switchEveryStageOff (processor);
        set ({ { "CONSOLE_AMOUNT", 0.0f }, { "OS_FACTOR", (float) osChoice } });
        prepare (rate, maxBlock);
    }

    /** Processes the whole buffer in place in blocks of `block`; returns the largest de-esser
        reduction and the deepest compressor reduction seen after any block. */
    std::pair<float, float> run (juce::AudioBuffer<float>& buffer, int block)
    {
        // Both start at 0: the de-esser meter is kept by maximum and the compressor gain by
        // minimum, because reduction reads negative there. A run with no reduction therefore
        // returns {0, 0}.
        auto deEss = 0.0f, comp = 0.0f;
        vornel::test::forEachBlock (buffer, { block }, [&] (juce::AudioBuffer<float>& view, int) {
            processBlock (view);
            deEss = std::max (deEss, processor.getMeters().read().deEssReductionDb);
            comp = std::min (comp, processor.getMeters().read().compGainDb);
        });
        return { deEss, comp };
    }
};

/** The same tone on both channels, faded in over `fadeSeconds`. */
juce::AudioBuffer<float> tone (int length, double frequency, double rate, float amplitude, double fadeSeconds = 0.05)
{
    std::vector<float> samples (static_cast<size_t> (length), 0.0f);
    vornel::test::addFadedTone (samples, frequency, amplitude, rate, 0, -1, fadeSeconds);
    return vornel::test::toBuffer (samples, 2);
}
} // namespace

TEST (DynamicsThroughProcessor, DeEsserLookaheadIsTheReportedLatencyAndLowToneNulls)
{
    DynamicsDriver d (44100.0, 512, 0);
    // The lookahead is 5 ms: 0.005 × 44100 = 220.5, reported here as 221 samples; at 48 kHz it is
    // 240.
    ASSERT_EQ (d.processor.getLatencySamples(), 221);

    d.set ("DEESS_BYPASS", 1.0f);
    d.set ("DEESS_AMOUNT", 100.0f);
    // A 200 Hz tone should draw no de-essing even at amount 100, so the output must be the input
    // delayed by exactly 221 samples, within 1e-6.
    const auto input = tone (22050, 200.0, 44100.0, 0.5f);
    auto output = input;
    const auto [deEss, comp] = d.run (output, 512);
    EXPECT_EQ (deEss, 0.0f);
    EXPECT_EQ (comp, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 221; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i - 221), 1.0e-6f) << ch << ":" << i;
}

TEST (DynamicsThroughProcessor, MetersFollowTheStagesAndTheirSwitches)
{
    const auto rate = 48000.0;
    DynamicsDriver d (rate, 480, 1);
    d.set ("DEESS_BYPASS", 1.0f);
    d.set ("DEESS_AMOUNT", 50.0f);
    d.set ("COMP_BYPASS", 1.0f);
    d.set ("COMP_CEILING_DB", -30.0f);

    // A 7 kHz tone at amplitude 0.5 (about −6 dBFS) against a −30 dB ceiling should drive the
    // compressor beyond 10 dB of reduction. The 2 ms fade keeps the onset short.
    auto sibilant = tone (24000, 7000.0, rate, 0.5f, 0.002);
    const auto [deEss, comp] = d.run (sibilant, 480);
    EXPECT_GT (deEss, 0.5f);
    EXPECT_LE (deEss, 6.0f);
    EXPECT_LT (comp, -10.0f);
    EXPECT_GE (comp, -100.0f);

    // Both switched off: the meters read 0 from the next block, and the compressor passes the
    // audio as it came (the de-esser only delays it).
    d.set ("DEESS_BYPASS", 0.0f);
    d.set ("COMP_BYPASS", 0.0f);
    // With a fade of 0 the tone starts at full amplitude in the first sample.
    auto more = tone (4800, 7000.0, rate, 0.5f, 0.0);
    d.run (more, 480);
    EXPECT_EQ (d.processor.getMeters().read().deEssReductionDb, 0.0f);
    EXPECT_EQ (d.processor.getMeters().read().compGainDb, 0.0f);
}

TEST (DynamicsThroughProcessor, FiniteAtEveryHostRateAndOversamplingChoice)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        for (const auto choice : { 0, 1, 2 })
        {
            DynamicsDriver d (rate, 512, choice);
            d.set ("DEESS_BYPASS", 1.0f);
            d.set ("DEESS_AMOUNT", 100.0f);
            // Delta is switched on only for choice 1, so one oversampling choice per rate also
            // exercises that output.
            d.set ("DEESS_DELTA", choice == 1 ? 1.0f : 0.0f);
            d.set ("COMP_BYPASS", 1.0f);
            d.set ("COMP_CEILING_DB", -40.0f);
            d.set ("COMP_INPUT_GAIN_DB", 24.0f);

            // 0.1 s of signal at each rate. The sweep's frequency term grows with i and scales
            // with the rate, and the second half is silent, so each stage also decays from the
            // burst.
            const auto length = (int) (0.1 * rate);
            juce::AudioBuffer<float> buffer (2, length);
            for (int i = 0; i < length; ++i)
            {
                const auto sweep = (float) std::sin (2.0 * std::numbers::pi * (3000.0 + 0.4 * rate * i / length) * i / rate);
                buffer.setSample (0, i, i < length / 2 ? noise (rng) + sweep : 0.0f);
                buffer.setSample (1, i, i < length / 2 ? 0.5f * sweep : 0.0f);
            }
            d.run (buffer, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << rate << " x" << (1 << choice) << " " << ch << ":" << i;
            EXPECT_TRUE (std::isfinite (d.processor.getMeters().read().deEssReductionDb));
            EXPECT_TRUE (std::isfinite (d.processor.getMeters().read().compGainDb));
        }
    }
}

TEST (DynamicsThroughProcessor, OversamplingChangeKeepsTheLookaheadAtFiveMilliseconds)
{
    const auto rate = 48000.0;
    DynamicsDriver d (rate, 256, 0);
    d.set ("DEESS_BYPASS", 1.0f);
    d.set ("DEESS_AMOUNT", 60.0f);
    d.set ("COMP_BYPASS", 1.0f);
    auto signal = tone (9600, 6500.0, rate, 0.4f, 0.002);
    d.run (signal, 256);

    // Walks the choices from 4x down to 1x (1 << choice) with the de-esser active, checking that
    // it still reduces after each switch.
    for (const auto choice : { 2, 1, 0 })
    {
        d.set ("OS_FACTOR", (float) choice);
        auto more = tone (9600, 6500.0, rate, 0.4f, 0.002);
        const auto [deEss, comp] = d.run (more, 256);
        EXPECT_GT (deEss, 0.0f) << choice;
        for (int i = 0; i < more.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (more.getSample (0, i))) << choice << " " << i;
    }

    // Back at 1x with both stages neutral again: the output is the input delayed by 240 samples.
    d.set ("DEESS_BYPASS", 0.0f);
    d.set ("COMP_BYPASS", 0.0f);
    const auto input = tone (4800, 300.0, rate, 0.3f, 0.0);
    auto output = input;
    d.run (output, 256);
    EXPECT_EQ (d.processor.getLatencySamples(), 240);
    // Comparison starts at sample 480. Before sample 240 the output still holds what preceded this
    // input in the delay.
    for (int i = 2 * 240; i < input.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i - 240), 1.0e-6f) << i;
}

TEST (DynamicsThroughProcessor, ProcessingWithBothStagesActiveAllocatesNothing)
{
    DynamicsDriver d (96000.0, 1024, 1);
    d.set ("DEESS_BYPASS", 1.0f);
    d.set ("DEESS_AMOUNT", 80.0f);
    d.set ("COMP_BYPASS", 1.0f);
    // A warm-up run comes before the counter exists, so only the second run's allocations are
    // counted.
    auto warmUp = tone (4096, 8000.0, 96000.0, 0.5f, 0.0);
    d.run (warmUp, 1024);

    auto signal = tone (16384, 8000.0, 96000.0, 0.5f, 0.0);
    vornel::test::AllocationCounter counter;
    d.run (signal, 1024);
    EXPECT_EQ (counter.count(), 0);
}
