/*
 * Tests the EQ listen probe, which renders a band-boost of the input into a three-channel output
 * buffer: filtered audio on channels 0 and 1 and a per-sample fade gain on channel 2. render
 * returns whether it wrote output. The probe fades in and out and glides its centre frequency in
 * log space, and the tests check its +12 dB peak, how it rejects other bands, the fade length, the
 * glide time constant, clamping of the centre, mono handling and the reset when the rate changes.
 * ProbeRun feeds a continuous sine in 256-sample calls and gathers what render produced.
 */
#include "dsp/EqListenProbe.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vornel::test::toneAmplitude;

constexpr double kRate = 48000.0;

struct ProbeRun
{
    EqListenProbe probe;
    // 4096 samples is enough room for any 256-sample call.
    juce::AudioBuffer<float> out { 3, 4096 };
    std::vector<float> left, right;

    // Renders `numSamples` of a sine at `hz` (amplitude 0.25) through the probe in 256-sample
    // calls; returns every probe output sample of channel 0 and the fade of every sample.
    bool run (int numSamples, double hz, float listenHz, bool active, std::vector<float>* probeOut = nullptr,
              std::vector<float>* fadeOut = nullptr, double* phase = nullptr)
    {
        bool last = false;
        // Carrying the phase in and out lets successive runs continue one unbroken sine.
        double localPhase = phase != nullptr ? *phase : 0.0;
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (256, numSamples - done);
            left.assign ((size_t) n, 0.0f);
            right.assign ((size_t) n, 0.0f);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = right[(size_t) i] = 0.25f * (float) std::sin (localPhase);
                localPhase += juce::MathConstants<double>::twoPi * hz / kRate;
            }
            const float* channels[] = { left.data(), right.data() };
            last = probe.render (channels, 2, n, kRate, listenHz, active, out);
            // Output is recorded only for calls where render reported writing it.
            if (last)
                for (int i = 0; i < n; ++i)
                {
                    if (probeOut != nullptr)
                        probeOut->push_back (out.getSample (0, i));
                    if (fadeOut != nullptr)
                        fadeOut->push_back (out.getSample (2, i));
                }
            done += n;
        }
        if (phase != nullptr)
            *phase = localPhase;
        // The result comes from the last call, so it reports whether the probe was still producing
        // output at the end.
        return last;
    }
};

} // namespace

TEST (EqListenProbe, RaisesTheListenedFrequencyByTwelveDecibels)
{
    for (const double hz : { 100.0, 1000.0, 8000.0 })
    {
        ProbeRun run;
        std::vector<float> y;
        run.run (48000, hz, (float) hz, true, &y);
        // Output amplitude over the 0.25 input, in dB.
        const double gainDb = 20.0 * std::log10 (toneAmplitude (y, 24000, hz, kRate) / 0.25);
        EXPECT_NEAR (gainDb, 12.0, 0.05) << hz << " Hz";
    }
}

TEST (EqListenProbe, RejectsFrequenciesAwayFromTheBand)
{
    ProbeRun run;
    std::vector<float> y;
    run.run (48000, 4000.0, 1000.0f, true, &y);
    // Q 8 two octaves up: far below the +12 dB of the centre.
    EXPECT_LT (20.0 * std::log10 (toneAmplitude (y, 24000, 4000.0, kRate) / 0.25), -8.0);
}

TEST (EqListenProbe, FadesInAndOutOverFifteenMilliseconds)
{
    ProbeRun run;
    std::vector<float> fade;
    run.run (2048, 1000.0, 1000.0f, true, nullptr, &fade);

    const auto fullAt = (int) (std::find (fade.begin(), fade.end(), 1.0f) - fade.begin()) + 1;
    // 15 ms at 48 kHz is 720 samples. The fade first reaches exactly 1.0 at index 719, so fullAt
    // is 720.
    EXPECT_NEAR (fullAt, 0.015 * kRate, 1.0);
    // On a linear ramp, index 359 gives 360/720 = 0.5.
    EXPECT_NEAR (fade[359], 0.5f, 0.002f);

    fade.clear();
    // 768 samples is three calls. The fade ends at sample 720, inside the last call, so that call
    // still reports output.
    EXPECT_TRUE (run.run (768, 1000.0, 1000.0f, false, nullptr, &fade));
    const auto silentAt = (int) (std::find (fade.begin(), fade.end(), 0.0f) - fade.begin()) + 1;
    EXPECT_NEAR (silentAt, 0.015 * kRate, 1.0);
    EXPECT_EQ (run.probe.fadeGain, 0.0f);

    // The call after the fade has ended skips the probe entirely.
    EXPECT_FALSE (run.run (256, 1000.0, 1000.0f, false));
}

TEST (EqListenProbe, GlidesToANewBandWithAThirtyMillisecondTimeConstant)
{
    ProbeRun run;
    run.run (4800, 1000.0, 1000.0f, true);
    EXPECT_NEAR (std::exp (run.probe.logFrequency), 1000.0, 1e-6);

    // 30 ms is 1440 samples: 90 coefficient updates of 16 samples each.
    run.run (1440, 1000.0, 4000.0f, true);
    // The log frequency closes 1 - e^-1 of its gap, so the target is 4000·(1/4)^0.368, about 2402
    // Hz.
    const double expected = std::exp (std::log (4000.0) + (std::log (1000.0) - std::log (4000.0)) * std::exp (-1.0));
    EXPECT_NEAR (std::exp (run.probe.logFrequency), expected, expected * 0.01);

    run.run (48000, 1000.0, 4000.0f, true);
    // After a further second the glide has all but reached 4 kHz.
    EXPECT_NEAR (std::exp (run.probe.logFrequency), 4000.0, 0.5);
}

TEST (EqListenProbe, StaysSilentWhenOff)
{
    EqListenProbe probe;
    juce::AudioBuffer<float> out (3, 64);
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill (out.getWritePointer (c), 7.0f, 64);

    std::vector<float> input (64, 0.5f);
    const float* channels[] = { input.data(), input.data() };
    // A probe that was never active returns false and leaves all three output channels at their
    // fill value.
    EXPECT_FALSE (probe.render (channels, 2, 64, kRate, 1000.0f, false, out));
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (out.getSample (c, i), 7.0f);
}

TEST (EqListenProbe, ClampsTheCentreAndRestartsFromSilence)
{
    struct Case
    {
        float listenHz;
        double rate;
        double expectedHz;
    };
    // The centre is clamped to at least 15 Hz and at most 0.475 of the rate, which is 20947.5 Hz
    // at 44.1 kHz and 22800 Hz at 48 kHz. A request of 20000 Hz is under the limit and passes as
    // it is.
    for (const auto& c : { Case { 5.0f, 48000.0, 15.0 }, Case { 20000.0f, 44100.0, 20000.0 },
                           Case { 22000.0f, 44100.0, 20947.5 }, Case { 30000.0f, 48000.0, 22800.0 } })
    {
        EqListenProbe probe;
        juce::AudioBuffer<float> out (3, 16);
        std::vector<float> input (16, 0.0f);
        const float* channels[] = { input.data() };
        ASSERT_TRUE (probe.render (channels, 1, 16, c.rate, c.listenHz, true, out));
        // On a probe's first render the centre is set straight to the clamped target, with no
        // glide from an earlier value.
        EXPECT_NEAR (std::exp (probe.logFrequency), c.expectedHz, 1e-6 * c.expectedHz) << c.listenHz;
    }
}

TEST (EqListenProbe, MonoFiltersChannelZeroAndStillWritesTheFade)
{
    EqListenProbe probe;
    juce::AudioBuffer<float> out (3, 32);
    out.clear();
    // Channel 1 is prefilled with 3 so the test can show that a mono render leaves it alone.
    juce::FloatVectorOperations::fill (out.getWritePointer (1), 3.0f, 32);
    std::vector<float> input (32, 0.5f);
    const float* channels[] = { input.data() };
    ASSERT_TRUE (probe.render (channels, 1, 32, kRate, 1000.0f, true, out));
    EXPECT_NE (out.getSample (0, 1), 0.0f);
    EXPECT_EQ (out.getSample (1, 5), 3.0f);
    EXPECT_GT (out.getSample (2, 31), 0.0f);
}

TEST (EqListenProbe, RestartsAtANewChainRate)
{
    ProbeRun run;
    run.run (4800, 1000.0, 1000.0f, true);
    // Filter state from the earlier run is set to a nonzero value to detect whether it survives.
    run.probe.state[0][0] = 0.25;

    juce::AudioBuffer<float> out (3, 16);
    std::vector<float> input (16, 0.0f);
    const float* channels[] = { input.data() };
    ASSERT_TRUE (run.probe.render (channels, 1, 16, 96000.0, 1000.0f, true, out));
    EXPECT_EQ (run.probe.designRate, 96000.0);
    // Zero input giving all-zero output shows that the state was cleared when the rate changed.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (out.getSample (0, i), 0.0f);
}
