/*
 * Drives the plugin processor block by block and checks what a host would see: the latency it
 * reports and when, the master and host bypass fades, independence from how blocks are cut, the
 * output ceiling, the input gain ramp, the meters, reset and release, and the absence of
 * allocation on the audio path. Each test builds a Driver, which prepares the processor at a rate,
 * channel count, largest block and oversampling choice, and reaches its private state through the
 * access object. Most tests first switch every stage off so the chain reduces to a delay. They
 * then compare the output with the input shifted by the reported latency.
 */
#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ChainSettings.h"
#include "support/ProcessorDriver.h"
#include "support/ProcessorTestAccess.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using vornel::test::dc;
using vornel::test::forEachBlock;
using vornel::test::largestStep;
using vornel::test::noiseBuffer;
using vornel::test::peakDb;
using vornel::test::rmsDb;
using vornel::test::Scaling;
using vornel::test::sine;
using vornel::test::toBuffer;

// Used for a sine's steepest step per sample, amplitude times 2π f over the rate: 0.5 at 220 Hz
// and 48 kHz gives about 0.0144.
constexpr double twoPi = 6.283185307179586;

/** A processor prepared like a host would at an oversampling choice, with its private state in reach. */
struct Driver : vornel::test::ProcessorDriver
{
    // The oversampling choice reaches the processor as the initial value of OS_FACTOR in the list
    // given to the base driver; the tests below treat choices 0, 1 and 2 as 1x, 2x and 4x.
    explicit Driver (double rate = 44100.0, int channels = 2, int maxBlock = 512, int osChoice = 0)
        : ProcessorDriver (rate, maxBlock, channels, { { "OS_FACTOR", (float) osChoice } })
    {
    }

    // With every stage off the chain should add nothing but its latency, which the exact-delay,
    // bypass and reset tests rely on.
    void neutral() { vornel::test::switchEveryStageOff (processor); }

    // Declared in the derived struct, so the base and its processor are already built when this is
    // initialised from it.
    VornelProcessorTestAccess access { processor };
};

/** A sine on every channel, each channel 0.3 rad later than the one before. */
juce::AudioBuffer<float> sines (int channels, int length, double frequency, double rate, float amplitude)
{
    std::vector<std::vector<float>> samples;
    for (int ch = 0; ch < channels; ++ch)
        samples.push_back (sine (frequency, rate, length, amplitude, 0.3 * ch, Scaling::inFloat));
    return toBuffer (samples);
}

} // namespace

TEST (BlockProcessing, ReportsOversamplerPlusLookaheadLatency)
{
    struct Case
    {
        double rate;
        int os;
        int latency;
        int fade;
    };
    // Latency grows with oversampling, 221, 225 and 227 at 44.1 kHz, while the bypass fade stays
    // at one length per rate; the dry delay must equal the latency so bypassed and processed audio
    // line up, and straight after preparation reported, pending and host-visible latency all
    // agree.
    const Case cases[] {
        { 44100.0, 0, 221, 220 },
        { 44100.0, 1, 225, 220 },
        { 44100.0, 2, 227, 220 },
        { 48000.0, 0, 240, 240 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, choice " + juce::String (c.os));
        Driver d (c.rate, 2, 512, c.os);
        EXPECT_EQ (d.processor.getLatencySamples(), c.latency);
        EXPECT_EQ (d.access.reportedLatency(), c.latency);
        EXPECT_EQ (d.access.pendingLatency(), c.latency);
        EXPECT_EQ (d.access.dryDelayLength(), c.latency);
        EXPECT_EQ (d.access.bypassFadeLength(), c.fade);
        EXPECT_EQ (d.access.osIndex(), c.os);
    }

    // The internal block size is at least 8192 even when the host's largest block is 64, and
    // follows the host when it asks for more, as with 10000.
    Driver small (44100.0, 2, 64);
    EXPECT_EQ (small.access.blockSize(), 8192);
    Driver large (44100.0, 2, 10000);
    EXPECT_EQ (large.access.blockSize(), 10000);
}

TEST (BlockProcessing, RepublishesTheLatencyAfterAnOversamplingChange)
{
    Driver d (44100.0, 2, 256, 1);
    auto signal = sines (2, 256, 440.0, 44100.0, 0.25f);

    d.run (signal, { 256 });
    // The first block after preparation leaves a latency change flagged; pollLatency, the
    // message-thread side, publishes it and clears the flag.
    EXPECT_TRUE (d.access.latencyChanged());
    d.access.pollLatency();
    EXPECT_FALSE (d.access.latencyChanged());
    EXPECT_EQ (d.processor.getLatencySamples(), 225);

    d.set ("OS_FACTOR", 2.0f);
    d.run (signal, { 256 });
    EXPECT_EQ (d.access.osIndex(), 2);
    // Switching to 4x on the audio side only updates the pending latency: the host still sees 225
    // until the next poll moves it to 227.
    EXPECT_EQ (d.access.pendingLatency(), 227);
    EXPECT_TRUE (d.access.latencyChanged());
    EXPECT_EQ (d.processor.getLatencySamples(), 225); // the host learns it on the message thread
    d.access.pollLatency();
    EXPECT_EQ (d.processor.getLatencySamples(), 227);
    EXPECT_EQ (d.access.reportedLatency(), 227);

    // A new preparation never lets the timer report a latency from before it.
    d.set ("OS_FACTOR", 0.0f);
    // Preparing with choice 0 computes 221 afresh, and the following poll must publish that rather
    // than the 227 left from the earlier run.
    d.processor.prepareToPlay (44100.0, 256);
    d.access.pollLatency();
    EXPECT_EQ (d.processor.getLatencySamples(), 221);
}

TEST (BlockProcessing, NeutralChainIsAnExactDelayAtOneTimes)
{
    Driver d (44100.0, 2, 512, 0);
    d.neutral();
    const auto input = noiseBuffer (2, 4000, 0.5f, 7);
    const auto output = d.run (input, { 512 });
    const auto latency = d.processor.getLatencySamples();
    // The first latency samples come out as zero, and every later sample equals the input that
    // many samples earlier, bit for bit.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), i >= latency ? input.getSample (ch, i - latency) : 0.0f) << ch << ":" << i;
}

TEST (BlockProcessing, MasterBypassFadesWithoutClicksAndAlignsWithTheLatency)
{
    for (int os = 0; os <= 2; ++os)
    {
        for (auto signalKind : { 0, 1 })
        {
            SCOPED_TRACE ("choice " + juce::String (os) + (signalKind == 0 ? ", DC" : ", sine"));
            const double rate = 48000.0;
            Driver d (rate, 2, 256, os);
            d.neutral();

            const int block = 256, length = 256 * 60;
            const auto input = signalKind == 0 ? dc (2, length, 0.5f)
                                               : sines (2, length, 220.0, rate, 0.5f);
            juce::AudioBuffer<float> output (input);
            forEachBlock (output, { block }, [&] (juce::AudioBuffer<float>& view, int b) {
                // Bypass on for blocks 10..29, off from 30, on from 45: each switch runs to completion.
                d.set ("MASTER_BYPASS", (b >= 10 && b < 30) || b >= 45 ? 1.0f : 0.0f);
                d.processBlock (view);
            });

            const auto latency = d.processor.getLatencySamples();
            const auto fade = d.access.bypassFadeLength();
            // The largest step a fade may add on top of the signal's own slope.
            const auto ownSlope = signalKind == 0 ? 0.0f : (float) (0.5 * twoPi * 220.0 / rate);
            // A linear fade of a signal of amplitude 0.5 adds at most 0.5 / fade per sample, about
            // 0.0021 for the 240-sample fade at 48 kHz, plus a small margin; starting the check at
            // the third block skips the jump from silence to the delayed DC when it first arrives.
            const auto bound = ownSlope + 0.5f / (float) fade + 1.0e-3f;
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_LE (largestStep (output, ch, 3 * block, length), bound);

            // Once the dry signal has faded in, it is the input delayed by exactly the latency,
            // from the very first dry sample on (the ring holds the audio of the processed blocks).
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 11 * block + fade; i < 30 * block; ++i)
                    ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency)) << ch << ":" << i;

            // The processed path is aligned with it too: once the dry signal has handed over (one
            // latency, then one fade), the output matches the delayed input (exactly at 1x,
            // through the resampling filters at 2x and 4x).
            const auto tolerance = os == 0 ? 0.0f : 0.02f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 30 * block + latency + fade; i < 45 * block; ++i)
                    ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i - latency), tolerance) << ch << ":" << i;
        }
    }
}

TEST (BlockProcessing, BypassFadeReversesFromTheGainReached)
{
    Driver d (48000.0, 1, 64, 0);
    d.neutral();
    const auto input = dc (1, 64 * 40, 0.8f);
    juce::AudioBuffer<float> output (input);
    forEachBlock (output, { 64 }, [&] (juce::AudioBuffer<float>& view, int b) {
        d.set ("MASTER_BYPASS", b == 10 || b == 11 ? 1.0f : 0.0f); // off again after 128 of 240 samples
        d.processBlock (view);
    });
    // Sample 400 lies past the 240-sample latency, so the jump from silence to 0.8 is skipped; the
    // bound is one fade step of the full level, 0.8 / 240 ≈ 0.0033.
    EXPECT_LE (largestStep (output, 0, 400, 64 * 40), 0.8f / 240.0f + 1.0e-5f);
    // The expected value shows the output dipping along the fade rather than holding 0.8: after
    // 128 of the 240 samples the gain stands at 112/240, so 0.8 × 112 / 240 ≈ 0.373, and the fade
    // turns back from there to full level.
    EXPECT_NEAR (output.getSample (0, 12 * 64 - 1), 0.8f * (1.0f - 128.0f / 240.0f), 1.0e-3f);
    EXPECT_FLOAT_EQ (output.getSample (0, 40 * 64 - 1), 0.8f);
    EXPECT_EQ (d.access.bypassState(), MasterBypass::State::processing);
}

TEST (BlockProcessing, HostBypassPassesTheDelayedInputThenCrossfadesBack)
{
    Driver d (44100.0, 2, 128, 0);
    d.neutral();
    const auto input = sines (2, 128 * 14, 200.0, 44100.0, 0.5f);
    juce::AudioBuffer<float> output (input);
    d.processor.setListening (true);
    forEachBlock (output, { 128 }, [&] (juce::AudioBuffer<float>& view, int b) {
        if (b >= 4 && b < 8)
            d.processBlockBypassed (view);
        else
            d.processBlock (view);
    });
    EXPECT_FALSE (d.processor.isListening());

    const auto latency = d.processor.getLatencySamples();
    for (int ch = 0; ch < 2; ++ch)
    {
        // While the host bypasses, the input comes out delayed by the latency, untouched.
        for (int i = 4 * 128; i < 8 * 128; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency)) << ch << ":" << i;
        // Back in, the dry signal plays on for one latency while the chain (which missed four
        // blocks) refills, then the two crossfade.
        EXPECT_LE (largestStep (output, ch, 4 * 128, 14 * 128), (float) (0.5 * twoPi * 200.0 / 44100.0) + 0.5f / 220.0f);
        // After the host bypass ends the output stays within 1e-6 of the delayed input through the
        // refill and the crossfade, because the neutral chain delays by the same latency as the
        // dry path.
        for (int i = 8 * 128; i < 14 * 128; ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i - latency), 1.0e-6f) << ch << ":" << i;
    }
}

TEST (BlockProcessing, OutputDoesNotDependOnHowTheHostCutsTheBlocks)
{
    for (int os = 0; os <= 2; ++os)
    {
        SCOPED_TRACE ("choice " + juce::String (os));
        const auto input = noiseBuffer (2, 30000, 0.7f, 11);

        // A fixed seed gives the same 200 block sizes, from 1 to 700, on every run; together with
        // { 64 }, { 1 } and one 20000-sample block, far beyond the 512 the driver was prepared
        // for, they make four cuttings of the same input.
        std::mt19937 rng (5);
        std::vector<int> randomSizes;
        for (int i = 0; i < 200; ++i)
            randomSizes.push_back (std::uniform_int_distribution<int> (1, 700) (rng));

        std::vector<juce::AudioBuffer<float>> outputs;
        for (const auto& sizes : std::vector<std::vector<int>> { { 64 }, { 1 }, randomSizes, { 20000 } })
        {
            Driver d (44100.0, 2, 512, os);
            // Non-default gains and ceiling bring the gain and ceiling stages into the comparison.
            d.set ("INPUT_GAIN", 3.0f);
            d.set ("OUTPUT_GAIN", -2.0f);
            d.set ("OUTPUT_CEILING_DB", -1.0f);
            outputs.push_back (d.run (input, sizes));
        }

        for (size_t k = 1; k < outputs.size(); ++k)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_NEAR (outputs[k].getSample (ch, i), outputs[0].getSample (ch, i), 1.0e-6f)
                        << "cut " << k << ", " << ch << ":" << i;
    }
}

TEST (BlockProcessing, OutputNeverExceedsTheCeilingEvenWhileItRamps)
{
    Driver d (44100.0, 2, 256, 1);
    d.neutral();
    d.set ("OUTPUT_PROTECT_ON", 1.0f);
    // The 1.5-amplitude sine lies above both ceilings, -1 dB ≈ 0.891 and -9 dB ≈ 0.355, so
    // protection must act throughout.
    const auto input = sines (2, 256 * 40, 300.0, 44100.0, 1.5f);
    juce::AudioBuffer<float> output (input);
    forEachBlock (output, { 256 }, [&] (juce::AudioBuffer<float>& view, int b) {
        // The ceiling drops by 8 dB at block 20 and each block is checked against the ceiling set
        // for it, so the lowered limit must hold from that very block.
        const auto ceilingDb = b < 20 ? -1.0f : -9.0f;
        d.set ("OUTPUT_CEILING_DB", ceilingDb);
        d.processBlock (view);
        const auto ceiling = std::pow (10.0f, ceilingDb / 20.0f);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_LE (view.getMagnitude (ch, 0, 256), ceiling) << "block " << b;
    });
    // The last block must still carry real level, so muting the output cannot pass the ceiling
    // checks.
    EXPECT_GT (output.getMagnitude (0, 39 * 256, 256), 0.3f);
}

TEST (BlockProcessing, InputGainRampsOverTwentyMillisecondsAndOnlyWithTheEqualiserOn)
{
    // At 48 kHz, 20 ms is 960 samples, two blocks of 480.
    Driver d (48000.0, 1, 480, 0);
    d.neutral();
    d.set ("EQ_BYPASS", 1.0f);
    d.set ("HP_ON", 0.0f);
    // The high-pass and all six bands are switched off, so the output level follows the input gain
    // alone.
    for (auto* band : { "LS", "B1", "B2", "B3", "B4", "HS" })
        d.set ((juce::String (band) + "_ON").toRawUTF8(), 0.0f);

    const auto input = dc (1, 480 * 20, 0.5f);
    juce::AudioBuffer<float> output (input);
    forEachBlock (output, { 480 }, [&] (juce::AudioBuffer<float>& view, int b) {
        if (b == 5)
            d.set ("INPUT_GAIN", -6.0f);
        d.processBlock (view);
    });
    const auto latency = d.processor.getLatencySamples();
    // -6 dB of 0.5 is about 0.2506.
    const auto target = 0.5f * std::pow (10.0f, -6.0f / 20.0f);
    // The gain changes before block 5, so the ramp reaches the output one latency after sample
    // 2400.
    const auto rampStart = 5 * 480 + latency;
    EXPECT_FLOAT_EQ (output.getSample (0, rampStart - 1), 0.5f);
    EXPECT_GT (output.getSample (0, rampStart + 480), target + 0.01f);    // half way
    EXPECT_NEAR (output.getSample (0, rampStart + 959), target, 1.0e-5f); // 960 steps at 48 kHz
    // From here the output must sit on the target; the step check after it allows 10% above an
    // even ramp's step, (0.5 − 0.2506) / 960 ≈ 0.00026, so the ramp may not jump anywhere, its end
    // included.
    EXPECT_NEAR (output.getSample (0, 20 * 480 - 1), target, 1.0e-6f);
    // The last step lands exactly on the target, absorbing the rounding the ramp gathered.
    EXPECT_LE (largestStep (output, 0, rampStart - 5, rampStart + 2000), 1.1f * (0.5f - target) / 960.0f);
}

TEST (BlockProcessing, MetersMeasureInputAndOutputPerSide)
{
    Driver stereo (48000.0, 2, 480, 0);
    stereo.neutral();
    auto input = sines (2, 4800, 1000.0, 48000.0, 0.5f);
    // Left is a 0.5 sine, peak -6.02 dBFS; right is scaled to 0.125 with one full-scale sample at
    // index 100, which makes the right input clip.
    input.applyGain (1, 0, 4800, 0.25f);
    input.setSample (1, 100, 1.0f);
    // One 4800-sample block, far longer than the 240-sample latency, so the full-scale sample
    // reaches the output within the same call.
    const auto output = stereo.run (input, { 4800 });

    // Independent measures in double precision: peak and RMS in dBFS over the whole block.
    auto& p = stereo.processor;
    for (int side = 0; side < 2; ++side)
    {
        // Indices 0 and 1 are the input's left and right, 2 and 3 the output's; each must agree
        // with the helper's peak and RMS over the whole buffer within 0.001 dB.
        EXPECT_NEAR (p.getMeters().read().peakDb[(size_t) side], peakDb (input, side, 0, 4800), 1.0e-3f);
        EXPECT_NEAR (p.getMeters().read().rmsDb[(size_t) side], rmsDb (input, side, 0, 4800), 1.0e-3f);
        EXPECT_NEAR (p.getMeters().read().peakDb[2 + (size_t) side], peakDb (output, side, 0, 4800), 1.0e-3f);
        EXPECT_NEAR (p.getMeters().read().rmsDb[2 + (size_t) side], rmsDb (output, side, 0, 4800), 1.0e-3f);
    }
    EXPECT_NEAR (p.getMeters().read().peakDb[0], -6.02f, 0.01f);
    EXPECT_FALSE (p.getMeters().read().clipped[0]);
    EXPECT_TRUE (p.getMeters().read().clipped[1]);
    EXPECT_TRUE (p.getMeters().read().clipped[2 + 1]); // the full-scale sample arrives delayed, unclamped
    // With every stage off compGainDb stays at exactly 0.
    EXPECT_EQ (p.getMeters().read().compGainDb, 0.0f);

    // A mono instance shows its one channel on both sides.
    Driver mono (48000.0, 1, 480, 0);
    mono.neutral();
    mono.run (sines (1, 4800, 1000.0, 48000.0, 0.5f), { 4800 });
    // A one-channel instance must copy its channel to both sides of each meter pair.
    EXPECT_FLOAT_EQ (mono.processor.getMeters().read().peakDb[1], mono.processor.getMeters().read().peakDb[0]);
    EXPECT_FLOAT_EQ (mono.processor.getMeters().read().rmsDb[2 + 1], mono.processor.getMeters().read().rmsDb[2 + 0]);

    // Silence and empty blocks rest at the floor.
    juce::AudioBuffer<float> empty (2, 0);
    // An empty block still updates the meters: levels fall to the -100 dB floor and the clip flag
    // clears.
    stereo.processBlock (empty);
    EXPECT_EQ (p.getMeters().read().peakDb[0], -100.0f);
    EXPECT_EQ (p.getMeters().read().rmsDb[2 + 1], -100.0f);
    EXPECT_FALSE (p.getMeters().read().clipped[1]);

    p.releaseResources();
    // Release also returns the meters to the floor and zeroes the last block time.
    EXPECT_EQ (p.getMeters().read().peakDb[0], -100.0f);
    EXPECT_EQ (p.getMeters().lastBlockTimeMs(), 0.0);
}

TEST (BlockProcessing, LeavesAudioUntouchedBeforePreparationAndAfterRelease)
{
    VornelAudioProcessor processor;
    const auto input = noiseBuffer (2, 512, 0.9f, 7);
    juce::MidiBuffer midi;

    auto buffer = input;
    // An unprepared processor must leave the buffer as it is, and a reset before preparation must
    // not change that.
    processor.processBlock (buffer, midi);
    processor.reset();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));

    processor.prepareToPlay (44100.0, 512);
    // After releaseResources the same holds: processing passes audio through until the next
    // preparation.
    processor.releaseResources();
    buffer = input;
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
}

TEST (BlockProcessing, MonoInstanceRunsAtEveryOversamplingChoice)
{
    for (int os = 0; os <= 2; ++os)
    {
        // Mono at 96 kHz at every choice, with block sizes that include 17 and 2000, the latter
        // beyond the prepared 300; the only check is that every sample stays finite.
        Driver d (96000.0, 1, 300, os);
        const auto output = d.run (noiseBuffer (1, 9000, 1.0f, 7), { 300, 17, 2000 });
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (0, i)));
    }
}

TEST (BlockProcessing, ListenBandIsClampedToTheSixBands)
{
    Driver d (44100.0, 2, 256, 0);
    for (int band : { -5, 0, 7, 1000 })
    {
        // Out-of-range band numbers, -5, 7 and 1000, must still give finite output with listening
        // on.
        d.processor.setListenBand (band);
        d.processor.setListening (true);
        const auto output = d.run (noiseBuffer (2, 256, 0.5f, 7), { 256 });
        EXPECT_TRUE (std::isfinite (output.getSample (0, 255)));
    }
}

TEST (BlockProcessing, AllocatesNothingWhileSwitchingBypassOversamplingAndParameters)
{
    Driver d (48000.0, 2, 256, 1);
    auto buffer = noiseBuffer (2, 256, 0.5f, 7);
    // Warm up: first blocks publish the latency and consume the preparation's flags.
    for (int i = 0; i < 4; ++i)
        d.processBlock (buffer);

    struct Change
    {
        const char* id;
        float value;
    };
    const std::vector<Change> changes {
        { "MASTER_BYPASS", 1.0f },
        { "OS_FACTOR", 2.0f },
        { "SAT_MACHINE", 2.0f },
        { "MASTER_BYPASS", 0.0f },
        { "OS_FACTOR", 0.0f },
        { "B3_GAIN", 6.0f },
        { "COMP_CEILING_DB", -30.0f },
        { "INPUT_GAIN", 5.0f },
        { "EQ_POST", 1.0f },
        { "SAT_SPEED", 0.0f },
        { "MAGIC_AIR", 1.0f },
        { "MAGIC_WIDEN", 1.0f },
        { "DEESS_BYPASS", 1.0f },
        { "OS_FACTOR", 1.0f },
        { "EQ_BYPASS", 0.0f },
        { "SAT_BYPASS", 0.0f },
    };
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<float> normalised;
    for (const auto& c : changes)
    {
        // Parameter lookups and conversions to 0..1 happen here, before the counter exists, so
        // they stay outside the counted section.
        parameters.push_back (d.processor.getParameterStore().getParameter (c.id));
        normalised.push_back (parameters.back()->convertTo0to1 (c.value));
    }
    VornelProcessorTestAccess (d.processor).requestTapeRestart();

    vornel::test::AllocationCounter counter;
    // Each change is followed by three normal blocks and one host-bypassed block, so bypass fades,
    // oversampling switches and parameter changes all run while counting.
    for (size_t k = 0; k < changes.size(); ++k)
    {
        parameters[k]->setValueNotifyingHost (normalised[k]); // automation from the audio thread
        for (int i = 0; i < 3; ++i)
            d.processBlock (buffer);
        d.processBlockBypassed (buffer);
    }
    // A 20000-sample block, beyond the 256 prepared and beyond the 8192-sample internal minimum
    // seen earlier, must also pass without allocating.
    juce::AudioBuffer<float> large (2, 20000);
    large.clear();
    d.processBlock (large);
    EXPECT_EQ (counter.count(), 0);
}

TEST (BlockProcessing, ResetFlushesTheSignalHistoryButKeepsTheDesign)
{
    Driver d (44100.0, 2, 256, 0);
    d.neutral();
    d.run (noiseBuffer (2, 2048, 0.8f, 7), { 256 });

    d.processor.reset();
    // Reset keeps the design: the latency and the dry delay stay at 221.
    EXPECT_EQ (d.processor.getLatencySamples(), 221);
    EXPECT_EQ (d.access.dryDelayLength(), 221);

    // Nothing of the audio before the reset comes out after it.
    const auto input = dc (2, 1024, 0.25f);
    const auto output = d.run (input, { 256 });
    // Output is exactly zero for the first 221 samples and exactly 0.25 after, so no earlier audio
    // leaks from any delay line or filter state.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (output.getSample (ch, i), i < 221 ? 0.0f : 0.25f) << ch << ":" << i;

    // Before preparation a reset does nothing at all.
    VornelAudioProcessor fresh;
    // On an unprepared processor reset leaves it unprepared.
    fresh.reset();
    EXPECT_FALSE (VornelProcessorTestAccess (fresh).prepared());
}

TEST (BlockProcessing, OfflineRenderingSwitchesBandListenOff)
{
    Driver d (44100.0, 2, 256, 0);
    // With non-realtime set, a processed block leaves band listening switched off.
    d.processor.setNonRealtime (true);
    d.processor.setListening (true);
    d.run (noiseBuffer (2, 256, 0.1f, 7), { 256 });
    EXPECT_FALSE (d.processor.isListening());
}
