/*
 * Tests kestrin::Compressor on its own: the static soft-knee gain computer, the one-pole
 * coefficients set by prepare and setParameters, and what process does to mono and linked stereo
 * buffers. runBlocks splits a buffer into calls of a fixed size, like host blocks.
 * sideChainMagnitude gives the exact magnitude of the side-chain high-pass, so expected reductions
 * follow from the detector's filtered level. Further tests cover the reported reduction (the
 * deepest of a call), zero latency, reset and silence, unprepared use, finite output at every rate
 * and allocation-free processing.
 */
#include "dsp/Compressor.h"

#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using vornel::test::gainDb;
using vornel::test::sine;

constexpr double pi = std::numbers::pi;

/** Runs a stereo (or mono) signal through the compressor in calls of `blockSize` samples. */
void runBlocks (kestrin::Compressor& comp, std::vector<float>& left, std::vector<float>* right,
                int blockSize, bool applyGain = true)
{
    const auto total = static_cast<int> (left.size());
    for (int start = 0; start < total; start += blockSize)
    {
        // The last call takes the remainder: 8820 samples at 256 per call give 34 full calls and
        // one of 116.
        const auto n = std::min (blockSize, total - start);
        // Without a right buffer the second pointer is null and process is told there is one
        // channel.
        float* channels[2] = { left.data() + start, right != nullptr ? right->data() + start : nullptr };
        comp.process (channels, right != nullptr ? 2 : 1, n, applyGain);
    }
}

/** Magnitude of the side chain's first-order high-pass (100 Hz, RC form) at a frequency,
    from its transfer function in double precision. */
double sideChainMagnitude (double frequency, double rate)
{
    // rc = 1/(2π·100) sets the 100 Hz corner, and a is the same RC coefficient that
    // getDetectorCoefficient is checked against.
    const auto rc = 1.0 / (2.0 * pi * 100.0);
    const auto a = rc / (1.0 / rate + rc);
    const auto z = std::polar (1.0, -2.0 * pi * frequency / rate);
    // This evaluates a(1 − z⁻¹)/(1 − a·z⁻¹) on the unit circle, with z standing for e^(−jω). At
    // half the rate z = −1, so the magnitude is 2a/(1 + a), just under 1.
    return std::abs (a * (1.0 - z) / (1.0 - a * z));
}

} // namespace

TEST (CompressorGainComputer, FollowsTheSoftKneeCeilingTable)
{
    struct Case
    {
        float overDb;
        float expectedDb;
    };
    // overDb is the level's excess over the threshold. Below −3 dB the gain is 0. Within ±3 dB it
    // is −(over + 3)²/12, so over −1.5 gives −2.25/12 = −0.1875 and over 0 gives −0.75. From +3 dB
    // it is −over, which holds the output on the ceiling.
    const Case cases[] = {
        { -20.0f, 0.0f },
        { -3.0f, 0.0f },
        { -1.5f, -0.1875f },
        { 0.0f, -0.75f },
        { 1.5f, -1.6875f },
        { 3.0f, -3.0f },
        { 10.0f, -10.0f },
        { 40.0f, -40.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (kestrin::Compressor::gainComputerDb (c.overDb), c.expectedDb, 1.0e-5f) << "over " << c.overDb;

    // Levels at or below 1e-9 are unity without a logarithm; the curve is applied against the
    // threshold in dB.
    EXPECT_EQ (kestrin::Compressor::targetGain (0.0f, -20.0f), 1.0f);
    EXPECT_EQ (kestrin::Compressor::targetGain (1.0e-9f, -20.0f), 1.0f);
    // 0.1 is −20 dB, so over = 0 and the knee gives −0.75 dB.
    EXPECT_NEAR (gainDb (kestrin::Compressor::targetGain (0.1f, -20.0f)), -0.75, 1.0e-4);
    // 0.5 is about −6.02 dB, which is 13.98 dB over and past the knee, so the gain is −13.98 dB.
    EXPECT_NEAR (gainDb (kestrin::Compressor::targetGain (0.5f, -20.0f)), -(gainDb (0.5) + 20.0), 1.0e-4);
    // 0.08 is about −21.94 dB, so over ≈ −1.94, inside the knee, and the reduction is about
    // 1.06²/12 ≈ 0.094 dB.
    EXPECT_NEAR (gainDb (kestrin::Compressor::targetGain (0.08f, -20.0f)), -(std::pow (gainDb (0.08) + 23.0, 2.0) / 12.0), 1.0e-4);
}

TEST (Compressor, PreparationAndParametersSetTheOnePoleCoefficients)
{
    kestrin::Compressor comp;
    const auto rate = 4.0f * 44100.0f;
    comp.prepare (rate);
    // Defaults after prepare are an 89 ms attack, a 1 s release, a −0.1 dB threshold and a gain
    // state of unity.
    EXPECT_FLOAT_EQ (comp.getAttackCoefficient(), std::exp (-1.0f / (0.089f * rate)));
    EXPECT_FLOAT_EQ (comp.getReleaseCoefficient(), std::exp (-1.0f / rate));
    EXPECT_FLOAT_EQ (comp.getThresholdDb(), -0.1f);
    // 0.0015915494 equals 1/(2π·100), the same RC constant sideChainMagnitude uses.
    EXPECT_FLOAT_EQ (comp.getDetectorCoefficient(), 0.0015915494f / (1.0f / rate + 0.0015915494f));
    EXPECT_EQ (comp.getGainState(), 1.0f);

    comp.setParameters (-12.0f, 0.001f, 2.0f);
    EXPECT_FLOAT_EQ (comp.getThresholdDb(), -12.0f);
    EXPECT_FLOAT_EQ (comp.getAttackCoefficient(), std::exp (-1.0f / (0.001f * rate)));
    EXPECT_FLOAT_EQ (comp.getReleaseCoefficient(), std::exp (-1.0f / (2.0f * rate)));

    // A threshold above 0 dB is a ceiling of 0 dB; times below 0.1 ms are 0.1 ms.
    comp.setParameters (3.0f, 0.0f, -1.0f);
    EXPECT_EQ (comp.getThresholdDb(), 0.0f);
    // Zero attack and negative release both land on the 0.1 ms floor.
    EXPECT_FLOAT_EQ (comp.getAttackCoefficient(), std::exp (-1.0f / (0.0001f * rate)));
    EXPECT_FLOAT_EQ (comp.getReleaseCoefficient(), std::exp (-1.0f / (0.0001f * rate)));
}

// A signal alternating in sign every sample sits at half the rate, where the side-chain high-pass
// passes it with a constant magnitude: the detector level is then steady from the first sample and
// the gain follows the bare one-pole ballistics.
TEST (Compressor, AttackAndReleaseFollowTheirOnePoleShapes)
{
    const auto rate = 48000.0f;
    kestrin::Compressor comp;
    comp.prepare (rate);
    comp.setParameters (-20.0f, 0.005f, 0.05f);
    // At 48 kHz, 5 ms is 240 samples and 50 ms is 2400 samples per time constant.
    const auto attack = std::exp (-1.0 / (0.005 * rate));
    const auto release = std::exp (-1.0 / (0.05 * rate));

    auto alternating = [] (float amplitude, int numSamples) {
        std::vector<float> v (static_cast<size_t> (numSamples));
        for (int i = 0; i < numSamples; ++i)
            v[static_cast<size_t> (i)] = (i % 2 == 0) ? amplitude : -amplitude;
        return v;
    };

    // Loud: settle fully, then compare the start of the attack with the one-pole shape.
    const auto loudInput = alternating (0.5f, 24000);
    auto loud = loudInput;
    runBlocks (comp, loud, nullptr, 480);
    // This is the gain at the last sample of a fully settled half second. It serves as the
    // attack's target and the release's starting point.
    const double settled = loud.back() / loudInput.back();
    // At half the rate the detector sees 0.5·2a/(1 + a), just under −6.02 dB, so about 14 dB of
    // reduction is expected.
    const auto expectedSettledDb = -(gainDb (0.5 * sideChainMagnitude (rate / 2.0, rate)) + 20.0);
    EXPECT_NEAR (gainDb (settled), expectedSettledDb, 0.05);

    // reset brings the gain back to 1 so the attack is traced from unity.
    comp.reset();
    loud = loudInput;
    runBlocks (comp, loud, nullptr, 480);
    for (int i = 0; i < 2000; ++i)
    {
        const double gain = loud[static_cast<size_t> (i)] / loudInput[static_cast<size_t> (i)];
        // The exponent is i + 1 because the first output sample already carries one one-pole step
        // toward the target. 2000 samples cover about 8.3 attack time constants.
        const auto expected = settled + (1.0 - settled) * std::pow (attack, i + 1);
        ASSERT_NEAR (gain, expected, 3.0e-3) << "attack sample " << i;
    }

    // Quiet (60 dB down, far below the knee): the gain returns to unity on the release shape.
    const auto quietInput = alternating (0.0005f, 24000);
    auto quiet = quietInput;
    // No reset here: the release starts from settled, where the loud run left the state.
    runBlocks (comp, quiet, nullptr, 480);
    // Checking every seventh sample keeps the loop light; half a second spans 10 release time
    // constants.
    for (int i = 0; i < 24000; i += 7)
    {
        const double gain = quiet[static_cast<size_t> (i)] / quietInput[static_cast<size_t> (i)];
        const auto expected = 1.0 - (1.0 - settled) * std::pow (release, i + 1);
        ASSERT_NEAR (gain, expected, 2.0e-3) << "release sample " << i;
    }
    EXPECT_NEAR (comp.gainReductionLeft.load(), 0.0f, 0.001f);
}

TEST (Compressor, LoudLeftChannelReducesQuietRightChannelByTheSameGain)
{
    const auto rate = 44100.0;
    kestrin::Compressor comp;
    comp.prepare (static_cast<float> (rate));
    comp.setParameters (-18.0f, 0.002f, 0.1f);

    const auto leftIn = sine (1000.0, rate, 8820, 0.9);
    // The right channel is 3 kHz at 0.01, about −40 dB and far under the −18 dB threshold, so any
    // reduction on it comes from the left channel.
    const auto rightIn = sine (3000.0, rate, 8820, 0.01, 0.3);
    auto left = leftIn;
    auto right = rightIn;
    runBlocks (comp, left, &right, 256);

    auto deepest = 1.0;
    for (size_t i = 0; i < leftIn.size(); ++i)
    {
        // Samples near zero crossings are skipped, because there the output/input ratio is
        // dominated by rounding.
        if (std::abs (leftIn[i]) < 1.0e-2f || std::abs (rightIn[i]) < 1.0e-3f)
            continue;
        const double gainLeft = left[i] / leftIn[i];
        const double gainRight = right[i] / rightIn[i];
        // The tolerance is relative to the left gain, so both channels must receive the same gain
        // at every sample.
        ASSERT_NEAR (gainRight, gainLeft, 1.0e-5 * gainLeft) << "sample " << i;
        deepest = std::min (deepest, gainLeft);
    }
    EXPECT_LT (gainDb (deepest), -10.0);
    EXPECT_EQ (comp.gainReductionLeft.load(), comp.gainReductionRight.load());
}

TEST (Compressor, SideChainHighPassCompressesFiftyHertzLessThanOneKilohertz)
{
    const auto rate = 48000.0;
    const auto threshold = -20.0;
    // Each frequency gets a fresh instance with a 1 ms attack and 1 s release and one second of
    // tone in 4800-sample calls. The meter is read after the last call.
    auto settledReduction = [&] (double frequency) {
        kestrin::Compressor comp;
        comp.prepare (static_cast<float> (rate));
        comp.setParameters (static_cast<float> (threshold), 0.001f, 1.0f);
        auto tone = sine (frequency, rate, 48000, 0.5);
        runBlocks (comp, tone, nullptr, 4800);
        return comp.gainReductionLeft.load();
    };

    // With a fast attack and a slow release the gain settles on the target of the detector's
    // peak: the high-passed peak's excess over the threshold (or the knee near it).
    auto expectedDb = [&] (double frequency) {
        // The detector peak is 0.5 scaled by the high-pass magnitude. At 50 Hz that magnitude is
        // about 0.447, a level near −13 dB and about 7 dB over. At 1 kHz it is about 0.995, near
        // 13.9 dB over.
        const auto over = gainDb (0.5 * sideChainMagnitude (frequency, rate)) - threshold;
        return over >= 3.0 ? -over : -(over + 3.0) * (over + 3.0) / 12.0;
    };

    const auto at1k = settledReduction (1000.0);
    const auto at50 = settledReduction (50.0);
    EXPECT_NEAR (at1k, expectedDb (1000.0), 0.3);
    EXPECT_NEAR (at50, expectedDb (50.0), 0.6);
    // The expected gap is therefore about 6.9 dB, and more than 5 dB is required.
    EXPECT_GT (at50 - at1k, 5.0f);
}

TEST (Compressor, ReportsTheDeepestGainOfTheCallNotAnAverage)
{
    const auto rate = 48000.0f;
    kestrin::Compressor comp;
    comp.prepare (rate);
    comp.setParameters (-20.0f, 0.0005f, 0.01f);

    // A quiet carrier all along reveals the applied gain at every sample; a loud burst in the
    // middle pulls it down and the release brings it back before the call ends.
    std::vector<float> input (4096);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = ((i % 2 == 0) ? 1.0f : -1.0f) * ((i >= 1000 && i < 1200) ? 0.8f : 0.01f);

    auto output = input;
    float* channels[1] = { output.data() };
    comp.process (channels, 1, static_cast<int> (output.size()), true);

    auto lowest = 1.0;
    auto sum = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double gain = output[i] / input[i];
        lowest = std::min (lowest, gain);
        sum += gain;
    }
    const auto reported = comp.gainReductionLeft.load();
    // The reported value must match the lowest per-sample gain in dB within 0.01.
    EXPECT_NEAR (reported, gainDb (lowest), 0.01);
    EXPECT_LT (reported, -10.0f);
    // The mean gain over the call sits more than 6 dB above the reported value, which rules out an
    // average being reported.
    EXPECT_GT (gainDb (sum / static_cast<double> (input.size())) - reported, 6.0);

    // Applying no gain: the audio passes unchanged and the reduction reads 0.
    auto untouched = input;
    channels[0] = untouched.data();
    // With applyGain false the samples stay as they were, and both meters read 0 even though the
    // previous call reduced.
    comp.process (channels, 1, static_cast<int> (untouched.size()), false);
    EXPECT_EQ (untouched, input);
    EXPECT_EQ (comp.gainReductionLeft.load(), 0.0f);
    EXPECT_EQ (comp.gainReductionRight.load(), 0.0f);
}

TEST (Compressor, AddsNoLatency)
{
    // 0.05 is about −26 dB, below the −20 dB threshold and its knee, while 1.0 is 20 dB over, so
    // both the unity and the reducing paths are covered.
    for (const auto amplitude : { 0.05f, 1.0f })
    {
        kestrin::Compressor comp;
        comp.prepare (44100.0f);
        comp.setParameters (-20.0f, 0.0001f, 0.1f);

        std::vector<float> left (512, 0.0f), right (512, 0.0f);
        // One impulse per channel, of opposite signs, at sample 100; with 64-sample calls it falls
        // inside the second call.
        left[100] = amplitude;
        right[100] = -amplitude;
        runBlocks (comp, left, &right, 64);

        for (size_t i = 0; i < left.size(); ++i)
        {
            if (i == 100)
                continue;
            // Every other sample must stay exactly 0, so nothing is delayed or spread into
            // neighbouring samples.
            ASSERT_EQ (left[i], 0.0f) << i;
            ASSERT_EQ (right[i], 0.0f) << i;
        }
        EXPECT_GT (left[100], 0.0f);
        // Equal magnitudes show the gain is linked across channels, and the output may not exceed
        // the input.
        EXPECT_EQ (left[100], -right[100]);
        EXPECT_LE (left[100], amplitude);
    }
}

TEST (Compressor, ResetAndSilenceReturnToUnity)
{
    kestrin::Compressor comp;
    comp.prepare (48000.0f);
    comp.setParameters (-30.0f, 0.001f, 0.02f);

    auto loud = sine (1000.0, 48000.0, 4800, 1.0);
    runBlocks (comp, loud, nullptr, 480);
    // 4800 samples of a full-scale 1 kHz sine, 30 dB over the threshold, must pull the gain below
    // 0.1.
    EXPECT_LT (comp.getGainState(), 0.1f);
    EXPECT_LT (comp.gainReductionLeft.load(), -20.0f);

    // The release settles exactly on unity, also where the coefficient is within a few float steps
    // of 1 (a 2 s release at 4x 192 kHz).
    std::vector<float> silence (48000, 0.0f);
    // One second of silence is 50 release time constants of 20 ms.
    runBlocks (comp, silence, nullptr, 480);
    EXPECT_EQ (comp.getGainState(), 1.0f);
    EXPECT_EQ (comp.gainReductionLeft.load(), 0.0f);

    kestrin::Compressor slow;
    // 768 kHz with a 2 s release gives a coefficient of exp(−1/1536000).
    const auto rate = 4.0f * 192000.0f;
    slow.prepare (rate);
    slow.setParameters (-30.0f, 0.001f, 2.0f);
    // 76800 samples make a 0.1 s burst at this rate.
    auto burst = sine (1000.0, rate, 76800, 1.0);
    runBlocks (slow, burst, nullptr, 4096);
    ASSERT_LT (slow.gainReductionLeft.load(), -20.0f);
    // 40 s of silence is 30,720,000 samples, or 20 release time constants. EXPECT_EQ then asks for
    // exactly 1.0, not merely a value approaching it.
    std::vector<float> longSilence (static_cast<size_t> (rate * 40.0f), 0.0f);
    runBlocks (slow, longSilence, nullptr, 32768);
    EXPECT_EQ (slow.getGainState(), 1.0f);
    EXPECT_EQ (slow.gainReductionLeft.load(), 0.0f);

    runBlocks (comp, loud, nullptr, 480);
    // reset must clear the gain state and both meters straight after a loud run.
    comp.reset();
    EXPECT_EQ (comp.getGainState(), 1.0f);
    EXPECT_EQ (comp.gainReductionLeft.load(), 0.0f);
    EXPECT_EQ (comp.gainReductionRight.load(), 0.0f);
}

TEST (Compressor, UnpreparedInstanceLeavesAudioUntouched)
{
    // This instance is never prepared, so process must return the buffer as it came in even with
    // applyGain true.
    kestrin::Compressor comp;
    auto input = sine (440.0, 44100.0, 256, 0.5);
    auto output = input;
    float* channels[1] = { output.data() };
    comp.process (channels, 1, 256, true);
    EXPECT_EQ (output, input);
}

TEST (Compressor, StaysFiniteAndNeverAmplifiesAtEveryRate)
{
    // The fixed seed makes the noise identical on every run.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    // Seven host rates times factors 1, 2 and 4 give 21 rates, from 22.05 kHz up to 768 kHz.
    for (const auto hostRate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        for (const auto factor : { 1, 2, 4 })
        {
            const auto rate = hostRate * factor;
            kestrin::Compressor comp;
            comp.prepare (static_cast<float> (rate));
            comp.setParameters (-40.0f, 0.001f, 0.01f);

            // Each rate gets 0.1 s of signal, with the first quarter loud.
            const auto numSamples = static_cast<int> (rate * 0.1);
            std::vector<float> inL (static_cast<size_t> (numSamples)), inR (inL.size());
            for (size_t i = 0; i < inL.size(); ++i)
            {
                // Full-scale noise, then silence: the release runs down to unity.
                const auto loud = i < inL.size() / 4;
                // The left channel reaches 4.0, 12 dB over full scale, while the right stays
                // within ±1.
                inL[i] = loud ? 4.0f * noise (rng) : 0.0f;
                inR[i] = loud ? noise (rng) : 0.0f;
            }
            auto outL = inL, outR = inR;
            runBlocks (comp, outL, &outR, 4096);

            for (size_t i = 0; i < inL.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (outL[i]) && std::isfinite (outR[i])) << rate << " " << i;
                // A relative slack of 1e-6 covers float rounding; any larger output would be
                // amplification.
                ASSERT_LE (std::abs (outL[i]), std::abs (inL[i]) * 1.000001f) << rate << " " << i;
                ASSERT_LE (std::abs (outR[i]), std::abs (inR[i]) * 1.000001f) << rate << " " << i;
            }
            EXPECT_TRUE (std::isfinite (comp.gainReductionLeft.load()));
            // 75 ms of silence with a 10 ms release lifts any gain to at least 1 − e^−7.5 ≈
            // 0.9994.
            EXPECT_GT (comp.getGainState(), 0.99f) << rate;
        }
    }
}

TEST (Compressor, ProcessAllocatesNothing)
{
    kestrin::Compressor comp;
    comp.prepare (96000.0f);
    comp.setParameters (-20.0f, 0.005f, 0.1f);
    auto left = sine (1000.0, 96000.0, 2048, 0.8);
    auto right = left;
    float* channels[2] = { left.data(), right.data() };

    // The counter is created after prepare and setParameters, so only the eight process calls and
    // reset are counted.
    vornel::test::AllocationCounter counter;
    for (int i = 0; i < 8; ++i)
        comp.process (channels, 2, 2048, true);
    comp.reset();
    EXPECT_EQ (counter.count(), 0);
}
