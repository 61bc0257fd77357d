/*
 * Runs the tone stages through the whole processor with a ToneDriver that starts with every stage
 * off, the equaliser on and both pass filters off, so each test adds only what it measures. Where
 * a setting must not matter, renders from fresh drivers are compared sample for sample. Where it
 * must, the tests check tone amplitude, meter readings, finiteness and allocation counts.
 */
#include "plugin/PluginProcessor.h"
#include "support/ProcessorTestAccess.h"
#include "support/AllocationCounter.h"
#include "support/ChainSettings.h"
#include "support/ProcessorDriver.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

// The equaliser, band listen, console and enhancers as the host reaches them: through
// prepareToPlay and processBlock.

namespace
{
using vornel::test::noiseBuffer;
using vornel::test::sameSamples;
using vornel::test::sine;
using vornel::test::toBuffer;
using vornel::test::toneAmplitude;

/** Everything but the tone stages out of the path (the de-esser's lookahead stays), no output
    clamp; each test switches on what it measures. */
struct ToneDriver : vornel::test::ProcessorDriver
{
    // osChoice goes straight into OS_FACTOR as 0, 1 or 2; the finiteness test reports it as x1, x2
    // or x4 through 1 << choice.
    ToneDriver (double rate, int maxBlock, int osChoice, int channels = 2)
    {
        vornel::test::switchEveryStageOff (processor);
        set ({ { "EQ_BYPASS", 1.0f }, { "HP_ON", 0.0f }, { "LP_ON", 0.0f }, { "OS_FACTOR", (float) osChoice } });
        prepare (rate, maxBlock, channels);
    }
};

// Sets the input gain, both pass filters, band 1 and the high shelf to non-neutral values, so a
// test that expects an unchanged output cannot pass just because nothing was set.
void boostEverything (ToneDriver& d)
{
    d.set ("INPUT_GAIN", 6.0f);
    d.set ("HP_ON", 1.0f);
    d.set ("HP_FREQ", 400.0f);
    d.set ("LP_ON", 1.0f);
    d.set ("LP_FREQ", 3000.0f);
    d.set ("B1_GAIN", 12.0f);
    d.set ("HS_GAIN", 9.0f);
}
} // namespace

TEST (ToneThroughProcessor, EqualiserOffPassesTheDelayedInputBitForBit)
{
    const auto input = noiseBuffer (2, 8820, 0.5f, 3);
    ToneDriver d (44100.0, 441, 0);
    boostEverything (d);
    d.processor.setListening (true);
    d.set ("EQ_BYPASS", 0.0f);
    // The path delays by 221 samples here, so output sample i is compared with input sample i -
    // 221 and the first 221 output samples are skipped.
    ASSERT_EQ (d.processor.getLatencySamples(), 221);

    const auto output = d.run (input, { 441 });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 221; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - 221)) << ch << ":" << i;
}

TEST (ToneThroughProcessor, EqualiserPostMovesOnlyTheBands)
{
    // The compressor sits between the two slot positions, so a band that moves changes the
    // output while the input gain and high-pass, which stay at the head, do not.
    const auto input = toBuffer (sine (220.0, 48000.0, 9600, 0.3f), 2);
    // Each render builds its own driver, so no filter or compressor state carries over between the
    // four renders compared below. The 0.3 sine plus 6 dB peaks near -4.5 dBFS.
    const auto render = [&] (bool post, bool bandBoosted) {
        ToneDriver d (48000.0, 480, 0);
        d.set ("COMP_BYPASS", 1.0f);
        d.set ("COMP_CEILING_DB", -30.0f);
        d.set ("COMP_DRY_MIX", 100.0f);
        d.set ("INPUT_GAIN", 6.0f);
        d.set ("HP_ON", 1.0f);
        d.set ("HP_FREQ", 150.0f);
        d.set ("EQ_POST", post ? 1.0f : 0.0f);
        if (bandBoosted)
            d.set ("B1_GAIN", 12.0f);
        return d.run (input, { 480 });
    };

    // With no band moved both slot positions must give identical samples; with band 1 at +12 dB
    // they must differ.
    EXPECT_TRUE (sameSamples (render (false, false), render (true, false)));
    EXPECT_FALSE (sameSamples (render (false, true), render (true, true)));
}

TEST (ToneThroughProcessor, SlopeAndPassBandQAndGainLeaveTheOutputAlone)
{
    const auto input = noiseBuffer (2, 9600, 0.4f, 5);
    const auto render = [&] (bool changed) {
        ToneDriver d (48000.0, 512, 1);
        boostEverything (d);
        if (changed)
        {
            d.set ("HP_SLOPE", 2.0f);
            d.set ("LP_SLOPE", 1.0f);
            d.set ("HP_Q", 7.0f);
            d.set ("HP_GAIN", -12.0f);
        }
        return d.run (input, { 512 });
    };

    // Both renders must match bit for bit, so the two slopes, HP_Q and HP_GAIN have no effect with
    // the filters as boostEverything leaves them.
    EXPECT_TRUE (sameSamples (render (false), render (true)));
}

TEST (ToneThroughProcessor, BandListenPlaysTheListenedBandTwelveDecibelsUp)
{
    const double rate = 48000.0;
    ToneDriver d (rate, 480, 0);
    d.set ("B2_FREQ", 2000.0f);
    d.processor.setListenBand (3);
    d.processor.setListening (true);

    const auto output = d.run (toBuffer (sine (2000.0, rate, 24000, 0.05f), 2), { 480 });
    // +12 dB is a ratio of about 3.98, so the 0.05 input tone must come out near 0.199, within 0.1
    // dB.
    EXPECT_NEAR (20.0 * std::log10 (toneAmplitude (output, 0, 12000, 2000.0, rate) / 0.05), 12.0, 0.1);

    // The equaliser switched off takes the probe out at once.
    d.set ("EQ_BYPASS", 0.0f);
    const auto off = d.run (toBuffer (sine (2000.0, rate, 4800, 0.05f), 2), { 480 });
    EXPECT_NEAR (toneAmplitude (off, 0, 2400, 2000.0, rate), 0.05, 0.001);
}

TEST (ToneThroughProcessor, ConsoleMeterReadsItsInputLevel)
{
    for (const int choice : { 0, 2 })
    {
        ToneDriver d (48000.0, 480, choice);
        d.set ("CONSOLE_MODE", 3.0f);
        d.set ("CONSOLE_AMOUNT", 30.0f);
        d.run (toBuffer (sine (1000.0, 48000.0, 9600, 0.5f), 2), { 480 });
        // A 0.5 sine has an RMS of 0.5 / sqrt 2, about 0.354, so the meter must read about -9.03
        // dB at both oversampling choices.
        EXPECT_NEAR (d.processor.getMeters().read().consoleLevelDb, 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.2) << choice;
    }
}

TEST (ToneThroughProcessor, FiniteAtEveryHostRateAndOversamplingChoice)
{
    for (const auto rate : { 8000.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto choice : { 0, 1, 2 })
            for (const int mode : { 1, 2, 3 })
            {
                ToneDriver d (rate, 512, choice);
                d.set ("CONSOLE_MODE", (float) mode);
                d.set ("CONSOLE_AMOUNT", 100.0f);
                d.set ("MAGIC_AIR", 1.0f);
                d.set ("MAGIC_WIDEN", 1.0f);
                d.set ("INPUT_GAIN", 24.0f);
                d.set ("HP_ON", 1.0f);
                d.set ("HP_FREQ", 20.0f);
                d.set ("LS_FREQ", 20.0f);
                d.set ("LS_GAIN", 18.0f);
                // At 8000, 16000 and 22050 Hz these 20 kHz settings lie above half the rate, a
                // case the finiteness check covers.
                d.set ("B4_FREQ", 20000.0f);
                d.set ("B4_GAIN", 18.0f);
                d.set ("HS_FREQ", 20000.0f);
                d.set ("HS_GAIN", 18.0f);

                // A quarter second of noise at every rate: 2000 samples at 8000 Hz, 48000 at
                // 192000 Hz.
                auto input = noiseBuffer (2, (int) (0.25 * rate), 0.9f, 9);
                const auto output = d.run (input, { 512 });
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < output.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (output.getSample (ch, i)))
                            << rate << " x" << (1 << choice) << " mode " << mode << " " << ch << ":" << i;
                EXPECT_TRUE (std::isfinite (d.processor.getMeters().read().consoleLevelDb));
            }
}

TEST (ToneThroughProcessor, MonoInstanceRunsPunchAtEveryOversamplingChoice)
{
    for (const auto choice : { 0, 1, 2 })
    {
        // The last argument makes a one-channel instance; the 0.9 sine at 200 Hz must stay finite
        // and keep an amplitude above 0.1 with MAGIC_WIDEN on.
        ToneDriver d (48000.0, 480, choice, 1);
        d.set ("CONSOLE_MODE", 2.0f);
        d.set ("CONSOLE_AMOUNT", 100.0f);
        d.set ("MAGIC_WIDEN", 1.0f);
        const auto output = d.run (toBuffer (sine (200.0, 48000.0, 9600, 0.9f), 1), { 480 });
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (0, i))) << choice << " " << i;
        EXPECT_GT (toneAmplitude (output, 0, 4800, 200.0, 48000.0), 0.1) << choice;
    }
}

TEST (ToneThroughProcessor, ProcessingWithEveryToneStageActiveAllocatesNothing)
{
    ToneDriver d (96000.0, 1024, 1);
    boostEverything (d);
    d.set ("CONSOLE_MODE", 2.0f);
    d.set ("CONSOLE_AMOUNT", 60.0f);
    d.set ("MAGIC_AIR", 1.0f);
    d.set ("MAGIC_WIDEN", 1.0f);
    d.processor.setListening (true);
    // The warm-up runs before the counter exists, so only the blocks after the band change and the
    // redesign requests are counted.
    auto warmUp = noiseBuffer (2, 4096, 0.5f, 1);
    d.run (warmUp, { 1024 });

    // A band change and a magic redesign land in the counted blocks.
    d.set ("B3_GAIN", -6.0f);
    VornelProcessorTestAccess access (d.processor);
    access.console().markDirty();
    access.enhancer().markDirty();
    auto signal = noiseBuffer (2, 16384, 0.5f, 2);

    vornel::test::AllocationCounter counter;
    d.process (signal, { 1024 });
    EXPECT_EQ (counter.count(), 0);
}
