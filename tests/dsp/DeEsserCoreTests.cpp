/*
 * Tests vndess::DeEsserCore directly: each test prepares a core with a rate, block size, channel
 * count and a lookahead of 5 ms in samples, sets amount, on switch and delta through
 * setParameters, then feeds faded tones or noise through run in sub-blocks. The first test checks
 * the static design functions: detector centres, split Q, thresholds and the soft knee. The rest
 * check exact lookahead delay when nothing is reduced or the core is bypassed, linked stereo
 * reduction, delta output, how the tracked centre frequency holds and returns, band limits near
 * Nyquist, finite output across rates, state that decays without subnormals, and allocation-free
 * processing.
 */
#include "dsp/DeEsserCore.h"

#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using vornel::test::addFadedTone;
using vornel::test::rmsDb;

constexpr double pi = std::numbers::pi;

// A pair of equal-length channel buffers; size() reads only the left one.
struct Stereo
{
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

// Both channels start as zeros, so tests add tones on top of silence.
Stereo makeStereo (int numSamples)
{
    return { std::vector<float> (static_cast<size_t> (numSamples), 0.0f),
             std::vector<float> (static_cast<size_t> (numSamples), 0.0f) };
}

/** Processes in sub-blocks; returns the largest reduction the core reported. */
float run (vndess::DeEsserCore& core, Stereo& s, int subBlock, int numChannels = 2, int begin = 0, int end = -1)
{
    // An end of -1 means the whole buffer.
    if (end < 0)
        end = static_cast<int> (s.size());
    auto largest = 0.0f;
    for (int start = begin; start < end; start += subBlock)
    {
        // The last sub-block is shortened to what remains: 22050 samples in blocks of 333 ends
        // with 72.
        const auto n = std::min (subBlock, end - start);
        // The right pointer is built even when numChannels is 1; the count tells the core how many
        // channels it is given.
        float* channels[2] = { s.left.data() + start, s.right.data() + start };
        core.process (channels, numChannels, n);
        // The reduction is sampled once per sub-block, so the result is the largest of those
        // samples, not of every sample.
        largest = std::max (largest, core.currentReductionDb.load());
    }
    return largest;
}

// 5 ms rounded to samples: 240 at 48 kHz, 221 at 44100 Hz (220.5 rounds up), 120 at 24 kHz.
int lookaheadFor (double rate) { return static_cast<int> (std::round (0.005 * rate)); }

/** Returns true when every biquad coefficient set has both poles strictly inside the unit circle. */
bool stable (const float* c)
{
    // Reads c[3] and c[4] as a1 and a2 of the denominator 1 + a1 z^-1 + a2 z^-2; the two
    // inequalities are the stability triangle for such a second-order section.
    const auto a1 = static_cast<double> (c[3]);
    const auto a2 = static_cast<double> (c[4]);
    return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}
} // namespace

TEST (DeEsserCoreDesign, ConstantsOfTheDetectorsKneeAndThresholds)
{
    // Geometric spacing from 5500 to 12000 Hz: each centre is about 1.1179 times the previous, so
    // 5500 becomes 6148.4.
    const double centres[] = { 5500.0, 6148.4, 6873.3, 7683.7, 8589.6, 9602.3, 10734.4, 12000.0 };
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR (vndess::DeEsserCore::detectorCentreHz (k), centres[k], 0.05) << k;

    EXPECT_FLOAT_EQ (vndess::DeEsserCore::splitQForFrequency (5500.0f), 3.0f);
    // Q rises linearly from 3 at 5500 Hz to 5 at 12000 Hz: 7000 Hz gives 3 + 2 x 1500 / 6500,
    // about 3.4615, and 16000 Hz stays clamped at 5.
    EXPECT_NEAR (vndess::DeEsserCore::splitQForFrequency (7000.0f), 3.4615f, 1.0e-4f);
    EXPECT_FLOAT_EQ (vndess::DeEsserCore::splitQForFrequency (12000.0f), 5.0f);
    EXPECT_FLOAT_EQ (vndess::DeEsserCore::splitQForFrequency (16000.0f), 5.0f);

    // Amount 1: threshold -88 dBFS, ratio threshold 0.05; amount 0.5: about -74.9 dBFS and 0.121.
    EXPECT_NEAR (20.0 * std::log10 (vndess::DeEsserCore::thresholdForStrength (1.0f)), -87.96, 0.01);
    EXPECT_FLOAT_EQ (vndess::DeEsserCore::ratioThresholdForStrength (1.0f), 0.05f);
    // 0.5^0.7 is about 0.616, the strength passed in place of half the amount.
    const auto halfStrength = static_cast<float> (std::pow (0.5, 0.7));
    EXPECT_NEAR (20.0 * std::log10 (vndess::DeEsserCore::thresholdForStrength (halfStrength)), -74.9, 0.05);
    EXPECT_NEAR (vndess::DeEsserCore::ratioThresholdForStrength (halfStrength), 0.121, 0.0005);

    // Soft knee: over^2 / 6 below 3 dB, over - 1.5 above, limited to the range; nothing below the
    // threshold or while the body dominates.
    const auto t = 0.001f;
    auto at = [t] (double overDb, float body = 0.0f, float range = 12.0f) {
        const auto s = static_cast<float> (t * std::pow (10.0, overDb / 20.0));
        return vndess::DeEsserCore::targetReduction (s, body, t, 0.05f, range);
    };
    // 1.5 dB over the threshold is inside the knee: 1.5^2 / 6 = 0.375 dB.
    EXPECT_NEAR (at (1.5), 0.375f, 1.0e-4f);
    // At 3 dB both formulas give 1.5 dB (9 / 6 and 3 - 1.5), so the knee joins the straight part
    // without a step.
    EXPECT_NEAR (at (3.0), 1.5f, 1.0e-4f);
    EXPECT_NEAR (at (10.0), 8.5f, 1.0e-4f);
    // 30 dB over would be 28.5 dB of reduction; the 12 dB range caps it, and a 6 dB range caps it
    // at 6.
    EXPECT_NEAR (at (30.0), 12.0f, 1.0e-4f);
    EXPECT_NEAR (at (30.0, 0.0f, 6.0f), 6.0f, 1.0e-4f);
    EXPECT_EQ (at (-1.0), 0.0f);
    // With the signal 10 dB over a 0.001 threshold, s is about 0.00316, so dividing by a body of 1
    // falls below the 0.05 ratio threshold, while a body of 0.01 gives about 0.32.
    EXPECT_EQ (at (10.0, 1.0f), 0.0f);  // S/B = 0.003 is below the ratio threshold
    EXPECT_GT (at (10.0, 0.01f), 0.0f); // S/B = 0.32 is above it
}

// A 200 Hz tone must get no reduction, and each output sample must equal the input 240 samples
// earlier, with zeros for the first 240 while the delay line fills.
TEST (DeEsserCore, LowToneIsNotReducedAndPassesDelayedByExactlyTheLookahead)
{
    const auto rate = 48000.0;
    for (const auto amount : { 50.0f, 100.0f })
    {
        vndess::DeEsserCore core;
        core.prepare (rate, 512, 2, lookaheadFor (rate));
        core.setParameters (amount, 1.0f, 0.0f);
        ASSERT_EQ (core.getLookaheadSamples(), 240);

        auto input = makeStereo (48000);
        addFadedTone (input.left, 200.0, 0.5, rate);
        addFadedTone (input.right, 200.0, 0.3, rate);
        auto output = input;
        EXPECT_EQ (run (core, output, 512), 0.0f) << amount;

        for (size_t i = 0; i < output.size(); ++i)
        {
            const auto expectedLeft = i < 240 ? 0.0f : input.left[i - 240];
            const auto expectedRight = i < 240 ? 0.0f : input.right[i - 240];
            ASSERT_EQ (output.left[i], expectedLeft) << amount << " " << i;
            ASSERT_EQ (output.right[i], expectedRight) << amount << " " << i;
        }
    }
}

TEST (DeEsserCore, SwitchedOffOrAtZeroAmountOnlyDelays)
{
    const auto rate = 44100.0;
    struct Case
    {
        float amount;
        float inSwitch;
    };
    // Each case must count as bypassed: switched off at full amount, amount 0, and amount 0.05
    // with the switch on.
    for (const auto c : { Case { 100.0f, 0.0f }, Case { 0.0f, 1.0f }, Case { 0.05f, 1.0f } })
    {
        vndess::DeEsserCore core;
        core.prepare (rate, 512, 2, lookaheadFor (rate));
        // Delta is requested as 1 here, yet the bypassed output must still be the plain delayed
        // input.
        core.setParameters (c.amount, c.inSwitch, 1.0f);
        ASSERT_TRUE (core.isBypassed());
        ASSERT_EQ (core.getLookaheadSamples(), 221);

        auto input = makeStereo (22050);
        // An 8 kHz tone on the left must pass with no reduction while bypassed.
        addFadedTone (input.left, 8000.0, 0.5, rate, 0, -1, 0.0);
        addFadedTone (input.right, 300.0, 0.5, rate, 0, -1, 0.0);
        auto output = input;
        EXPECT_EQ (run (core, output, 333), 0.0f);
        // Only samples from 221 onward are compared; the first 221 come from the delay line's
        // initial contents.
        for (size_t i = 221; i < output.size(); ++i)
        {
            ASSERT_EQ (output.left[i], input.left[i - 221]) << i;
            ASSERT_EQ (output.right[i], input.right[i - 221]) << i;
        }
    }
}

TEST (DeEsserCore, SibilantBurstIsReducedWithinTheRangeAndTracked)
{
    const auto rate = 48000.0;
    const auto lookahead = lookaheadFor (rate);
    for (const auto amount : { 25.0f, 50.0f, 100.0f })
    {
        vndess::DeEsserCore core;
        core.prepare (rate, 480, 2, lookahead);
        core.setParameters (amount, 1.0f, 0.0f);

        // 100 ms of lead-in, a one-second 8 kHz burst over a 150 Hz bed, then 100 ms of tail.
        const auto burstStart = 4800, burstLength = 48000;
        auto input = makeStereo (burstStart + burstLength + 4800);
        for (auto* channel : { &input.left, &input.right })
        {
            addFadedTone (*channel, 150.0, 0.05, rate);
            addFadedTone (*channel, 8000.0, 0.3, rate, burstStart, burstLength, 0.002);
        }
        auto output = input;
        const auto largest = run (core, output, 480);

        // The range scales with amount, for example 3 dB at amount 25 and 12 dB at amount 100.
        const auto range = 12.0f * amount / 100.0f;
        EXPECT_GT (largest, 0.5f) << amount;
        EXPECT_LE (largest, range) << amount;

        // The output over the burst (aligned by the lookahead) is quieter, by no more than the range.
        const auto from = static_cast<size_t> (burstStart + 4800), to = static_cast<size_t> (burstStart + burstLength);
        const auto drop = rmsDb (input.left, from - static_cast<size_t> (lookahead), to - static_cast<size_t> (lookahead))
                          - rmsDb (output.left, from, to);
        EXPECT_GT (drop, 0.2) << amount;
        EXPECT_LE (drop, range + 0.01) << amount;

        // The tracked centre moved from 7 kHz toward the detectors around 8 kHz.
        EXPECT_GT (core.getFrequencyHz(), 7050.0f) << amount;
        EXPECT_LT (core.getFrequencyHz(), 8589.6f) << amount;
    }
}

TEST (DeEsserCore, DetectionIsLinkedAcrossChannels)
{
    const auto rate = 44100.0;
    const auto lookahead = lookaheadFor (rate);
    vndess::DeEsserCore core;
    core.prepare (rate, 441, 2, lookahead);
    core.setParameters (80.0f, 1.0f, 0.0f);

    auto input = makeStereo (22050);
    // A loud 7 kHz tone on the left and a tone 32 dB quieter on the right; linked detection must
    // give both channels the same reduction after every sub-block.
    addFadedTone (input.left, 7000.0, 0.4, rate, 0, -1, 0.002);
    addFadedTone (input.right, 7000.0, 0.01, rate, 0, -1, 0.002);
    auto output = input;

    for (int start = 0; start < 22050; start += 441)
    {
        float* channels[2] = { output.left.data() + start, output.right.data() + start };
        core.process (channels, 2, 441);
        ASSERT_EQ (core.getChannel (0).reductionDb, core.getChannel (1).reductionDb);
    }
    EXPECT_GT (core.getChannel (1).reductionDb, 3.0f);

    // The quiet right channel is cut by the left channel's sibilance just as much.
    const auto dropLeft = rmsDb (input.left, 11025 - static_cast<size_t> (lookahead), 22050 - static_cast<size_t> (lookahead)) - rmsDb (output.left, 11025, 22050);
    // Drops are measured over the second half, with the input shifted back by the lookahead.
    const auto dropRight = rmsDb (input.right, 11025 - static_cast<size_t> (lookahead), 22050 - static_cast<size_t> (lookahead)) - rmsDb (output.right, 11025, 22050);
    EXPECT_GT (dropRight, 1.0);
    EXPECT_NEAR (dropRight, dropLeft, 0.05);
}

TEST (DeEsserCore, ChannelJoiningLateEasesInFromItsOwnReduction)
{
    // A stereo core handed only its left channel for a while: the right channel's reduction state
    // stays at rest, and once both channels arrive it rises on its own toward the linked target
    // instead of jumping to the left channel's.
    const auto rate = 44100.0;
    vndess::DeEsserCore core;
    core.prepare (rate, 441, 2, lookaheadFor (rate));
    core.setParameters (80.0f, 1.0f, 0.0f);

    auto s = makeStereo (22050);
    addFadedTone (s.left, 7000.0, 0.4, rate, 0, -1, 0.002);
    addFadedTone (s.right, 7000.0, 0.4, rate, 0, -1, 0.002);

    // The first 100 ms go to the left channel only, so the right channel's reduction must stay
    // exactly 0.
    run (core, s, 441, 1, 0, 4410);
    ASSERT_GT (core.getChannel (0).reductionDb, 3.0f);
    ASSERT_EQ (core.getChannel (1).reductionDb, 0.0f);

    // Sixteen samples with both channels: the right reduction must have started rising yet still
    // trail the left by more than 0.5 dB.
    run (core, s, 16, 2, 4410, 4426);
    EXPECT_GT (core.getChannel (1).reductionDb, 0.0f);
    EXPECT_LT (core.getChannel (1).reductionDb, core.getChannel (0).reductionDb - 0.5f);

    // By the end the right reduction must have caught up with the left to within 0.001 dB.
    run (core, s, 441, 2, 4426, 22050);
    EXPECT_NEAR (core.getChannel (1).reductionDb, core.getChannel (0).reductionDb, 1.0e-3f);
    for (const auto v : s.right)
        ASSERT_TRUE (std::isfinite (v));
}

// In delta mode a 200 Hz tone must produce exact zeros and no reduction, while a sibilant tone
// produces a non-zero, finite signal.
TEST (DeEsserCore, DeltaModeOutputsExactSilenceWithoutReductionAndTheRemovedBandWithIt)
{
    const auto rate = 48000.0;
    vndess::DeEsserCore core;
    core.prepare (rate, 512, 2, lookaheadFor (rate));
    core.setParameters (60.0f, 1.0f, 1.0f);
    ASSERT_TRUE (core.isDelta());

    auto quiet = makeStereo (24000);
    addFadedTone (quiet.left, 200.0, 0.5, rate);
    addFadedTone (quiet.right, 200.0, 0.5, rate);
    EXPECT_EQ (run (core, quiet, 512), 0.0f);
    for (size_t i = 0; i < quiet.size(); ++i)
    {
        ASSERT_EQ (quiet.left[i], 0.0f) << i;
        ASSERT_EQ (quiet.right[i], 0.0f) << i;
    }

    auto sibilant = makeStereo (24000);
    addFadedTone (sibilant.left, 7500.0, 0.3, rate, 0, -1, 0.002);
    sibilant.right = sibilant.left;
    EXPECT_GT (run (core, sibilant, 512), 0.5f);
    auto peak = 0.0f;
    for (size_t i = 0; i < sibilant.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (sibilant.left[i]));
        peak = std::max (peak, std::abs (sibilant.left[i]));
    }
    EXPECT_GT (peak, 0.01f);
    // The delta peak must stay below 2.4, that is 4 x 2 x the 0.3 tone amplitude.
    EXPECT_LT (peak, 4.0f * 2.0f * 0.3f);
}

TEST (DeEsserCore, SwitchingOnStartsFromSevenKilohertzAndTheLookaheadRunsOn)
{
    const auto rate = 48000.0;
    const auto lookahead = lookaheadFor (rate);
    vndess::DeEsserCore core;
    core.prepare (rate, 480, 2, lookahead);

    // Active: a long burst pulls the tracked centre up and a reduction builds.
    core.setParameters (100.0f, 1.0f, 0.0f);
    auto burst = makeStereo (48000);
    addFadedTone (burst.left, 9000.0, 0.3, rate, 0, -1, 0.002);
    burst.right = burst.left;
    run (core, burst, 480);
    ASSERT_GT (core.getFrequencyHz(), 7100.0f);
    ASSERT_GT (core.getChannel (0).reductionDb, 1.0f);

    // Bypassed with a low tone, then active again on silence: the ring carries the tone's last
    // lookahead of samples into the active sub-blocks, so the output is the input delayed by the
    // lookahead without a gap (the burst's tail leaves the ring first).
    auto tone = makeStereo (4800 * 3);
    addFadedTone (tone.left, 200.0, 0.2, rate, 0, 4800, 0.0);
    tone.right = tone.left;
    const auto expected = tone;

    // While bypassed the reduction must drop to 0 and the tracked centre must return to 7000 Hz.
    core.setParameters (100.0f, 0.0f, 0.0f);
    run (core, tone, 480, 2, 0, 4800);
    EXPECT_EQ (core.currentReductionDb.load(), 0.0f);
    EXPECT_EQ (core.getFrequencyHz(), 7000.0f);

    core.setParameters (100.0f, 1.0f, 0.0f);
    // The first active sub-block after bypass must keep the centre at 7000 Hz with no target
    // reduction.
    run (core, tone, 480, 2, 4800, 4800 + 480);
    EXPECT_EQ (core.getFrequencyHz(), 7000.0f);
    EXPECT_EQ (core.getChannel (0).targetReductionDb, 0.0f);
    run (core, tone, 480, 2, 4800 + 480, 4800 * 3);
    EXPECT_EQ (core.currentReductionDb.load(), 0.0f);

    // The whole buffer, including the bypass-to-active edge at sample 4800, must equal the input
    // delayed by the lookahead.
    for (auto i = static_cast<size_t> (lookahead); i < tone.size(); ++i)
        ASSERT_EQ (tone.left[i], expected.left[i - static_cast<size_t> (lookahead)]) << i;
    // Sample 4900 carries the tone from sample 4660, so the active block must output the samples
    // carried over from the bypassed run.
    EXPECT_NE (tone.left[4800 + 100], 0.0f);
}

TEST (DeEsserCore, TrackedCentreHoldsThroughShortSilenceThenDriftsBack)
{
    const auto rate = 48000.0;
    vndess::DeEsserCore core;
    core.prepare (rate, 480, 2, lookaheadFor (rate));
    core.setParameters (100.0f, 1.0f, 0.0f);

    auto burst = makeStereo (48000);
    addFadedTone (burst.left, 9000.0, 0.3, rate, 0, -1, 0.002);
    burst.right = burst.left;
    run (core, burst, 480);

    auto silence = makeStereo (48000);
    // After 50 ms of silence the centre must still sit above 7100 Hz.
    run (core, silence, 480, 2, 0, 2400); // 50 ms: the burst's ring-out has been analysed
    const auto held = core.getFrequencyHz();
    ASSERT_GT (held, 7100.0f);
    // From 50 ms to 190 ms of silence the centre must not move at all.
    run (core, silence, 480, 2, 2400, 9120); // up to 190 ms
    EXPECT_EQ (core.getFrequencyHz(), held);
    run (core, silence, 480, 2, 9120, 48000); // 1 s
    // By one second of silence the centre must have moved down but not yet reached 7000 Hz.
    EXPECT_LT (core.getFrequencyHz(), held);
    EXPECT_GT (core.getFrequencyHz(), 7000.0f);
}

TEST (DeEsserCore, DesignsStayBelowNyquistAtLowRates)
{
    // At 22.05 kHz the two top detectors (10.7 and 12 kHz) would sit at or above Nyquist.
    vndess::DeEsserCore core;
    core.prepare (22050.0, 512, 2, lookaheadFor (22050.0));
    // At 22050 Hz only 6 of the 8 detectors may be designed; the unused bands must keep all-zero
    // coefficients.
    EXPECT_EQ (core.getNumUsableBands(), 6);
    for (int k = 0; k < 8; ++k)
    {
        const auto& band = core.getBand (k);
        if (k < core.getNumUsableBands())
            EXPECT_TRUE (stable (band.coeffs)) << k;
        else
            EXPECT_TRUE (std::all_of (std::begin (band.coeffs), std::end (band.coeffs), [] (float c) { return c == 0.0f; })) << k;
    }

    // Content near the top of the band pulls the centre up, but never past the design limit.
    core.setParameters (100.0f, 1.0f, 1.0f);
    auto input = makeStereo (44100);
    addFadedTone (input.left, 10000.0, 0.5, 22050.0, 0, -1, 0.002);
    input.right = input.left;
    run (core, input, 512);
    // The tracked centre must not exceed 0.45 of the rate, 9922.5 Hz here, and the cut filter
    // designed there must be stable.
    EXPECT_LE (core.getFrequencyHz(), 0.45f * 22050.0f);
    EXPECT_TRUE (stable (core.getChannel (0).cutCoeffs));
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_TRUE (std::isfinite (input.left[i]) && std::abs (input.left[i]) < 8.0f) << i;

    vndess::DeEsserCore full;
    // At 44100 Hz all 8 detectors are usable.
    full.prepare (44100.0, 512, 2, 221);
    EXPECT_EQ (full.getNumUsableBands(), 8);

    // A 24 kHz core (1x at a 24 kHz host) puts the 12 kHz detector exactly on Nyquist: seconds of
    // bright noise must leave everything finite.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    vndess::DeEsserCore nyquist;
    nyquist.prepare (24000.0, 512, 2, 120);
    // At 24 kHz the 12 kHz detector falls on Nyquist and 7 bands are usable.
    EXPECT_EQ (nyquist.getNumUsableBands(), 7);
    nyquist.setParameters (100.0f, 1.0f, 0.0f);
    auto bright = makeStereo (24000 * 10);
    for (size_t i = 0; i < bright.size(); ++i)
    {
        const auto n = noise (rng);
        // The first term flips sign every sample, putting most of the energy at Nyquist; the 0.2 n
        // term adds broadband noise.
        bright.left[i] = (i % 2 == 0 ? 0.5f : -0.5f) * std::abs (n) + 0.2f * n;
        bright.right[i] = bright.left[i];
    }
    run (nyquist, bright, 512);
    for (size_t i = 0; i < bright.size(); ++i)
        ASSERT_TRUE (std::isfinite (bright.left[i])) << i;
    EXPECT_TRUE (std::isfinite (nyquist.getFrequencyHz()));
}

TEST (DeEsserCore, StaysFiniteAtEveryHostRateAndOversampling)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto hostRate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        for (const auto factor : { 1, 2, 4 })
        {
            // The lookahead is scaled with the factor so it stays the host's 5 ms at the
            // oversampled rate.
            const auto rate = hostRate * factor;
            for (const auto delta : { 0.0f, 1.0f })
            {
                vndess::DeEsserCore core;
                core.prepare (rate, 1024 * factor, 2, factor * lookaheadFor (hostRate));
                core.setParameters (100.0f, 1.0f, delta);

                // Noise, a sibilant tone sweeping up to the top of the band, then silence.
                const auto numSamples = static_cast<int> (0.15 * rate);
                auto s = makeStereo (numSamples);
                for (int i = 0; i < numSamples / 2; ++i)
                {
                    const auto f = 4000.0 + 10000.0 * i / (numSamples / 2.0);
                    s.left[static_cast<size_t> (i)] = noise (rng) + 0.5f * static_cast<float> (std::sin (2.0 * pi * f * i / rate));
                    s.right[static_cast<size_t> (i)] = 0.25f * noise (rng);
                }
                run (core, s, 1024 * factor);

                for (size_t i = 0; i < s.size(); ++i)
                    ASSERT_TRUE (std::isfinite (s.left[i]) && std::isfinite (s.right[i])
                                 && std::abs (s.left[i]) < 16.0f && std::abs (s.right[i]) < 16.0f)
                        << rate << " delta " << delta << " sample " << i;
                EXPECT_TRUE (std::isfinite (core.getFrequencyHz()));
                // At amount 100 the reduction must stay within the 12 dB range.
                EXPECT_LE (core.currentReductionDb.load(), 12.0f);
            }
        }
    }
}

TEST (DeEsserCore, NoSubnormalStateLingersAfterABurst)
{
    // Runs without flush-to-zero: every state must decay to exactly 0 or stay a normal number.
    const auto rate = 44100.0;
    vndess::DeEsserCore core;
    core.prepare (rate, 512, 2, lookaheadFor (rate));
    core.setParameters (100.0f, 1.0f, 1.0f);

    auto s = makeStereo (static_cast<int> (rate * 3));
    // 200 ms bursts at 0.9, then about 2.8 s of silence for the state to decay.
    addFadedTone (s.left, 7000.0, 0.9, rate, 0, 8820, 0.001);
    addFadedTone (s.right, 6000.0, 0.9, rate, 0, 8820, 0.001);
    run (core, s, 512);

    // FLT_MIN is the smallest normal float, so anything non-zero below it is subnormal.
    auto normalOrZero = [] (float v) { return v == 0.0f || std::abs (v) >= FLT_MIN; };
    for (int c = 0; c < 2; ++c)
    {
        const auto& ch = core.getChannel (c);
        for (const auto v : { ch.sibilance.envelope, ch.sibilance.meanSquare, ch.body.envelope, ch.body.meanSquare,
                              ch.bodyLowPass, ch.targetReductionDb, ch.reductionDb })
            EXPECT_TRUE (normalOrZero (v)) << v;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_TRUE (normalOrZero (ch.cutState[k])) << ch.cutState[k];
            EXPECT_TRUE (normalOrZero (ch.splitState[k])) << ch.splitState[k];
            EXPECT_TRUE (normalOrZero (ch.deltaState[k])) << ch.deltaState[k];
        }
        // After the silence the sibilance envelope and reduction must have reached exactly 0, not
        // just become small.
        EXPECT_EQ (ch.sibilance.envelope, 0.0f);
        EXPECT_EQ (ch.reductionDb, 0.0f);
    }
    for (int k = 0; k < 8; ++k)
        for (const auto v : core.getBand (k).state)
            EXPECT_TRUE (normalOrZero (v)) << v;
}

TEST (DeEsserCore, MonoInstanceProcessesOneChannel)
{
    const auto rate = 48000.0;
    vndess::DeEsserCore core;
    core.prepare (rate, 512, 1, lookaheadFor (rate));
    ASSERT_EQ (core.getNumChannels(), 1);
    core.setParameters (100.0f, 1.0f, 0.0f);

    auto s = makeStereo (24000);
    addFadedTone (s.left, 8000.0, 0.3, rate, 0, -1, 0.002);
    addFadedTone (s.right, 8000.0, 0.3, rate, 0, -1, 0.002);
    const auto untouchedRight = s.right;
    // A core prepared for one channel, handed two pointers and told there are 2, must still reduce
    // the left and leave the right bit-identical.
    EXPECT_GT (run (core, s, 512, 2), 0.5f);
    EXPECT_EQ (s.right, untouchedRight);
}

TEST (DeEsserCore, ResetClearsTheRingAndUnpreparedCoreLeavesAudioAlone)
{
    vndess::DeEsserCore unprepared;
    unprepared.setParameters (100.0f, 1.0f, 0.0f);
    auto input = makeStereo (256);
    addFadedTone (input.left, 8000.0, 0.5, 48000.0, 0, -1, 0.0);
    auto output = input;
    // An unprepared core must return its input unchanged, without even the lookahead delay.
    run (unprepared, output, 256);
    EXPECT_EQ (output.left, input.left);

    vndess::DeEsserCore core;
    // Amount 0 and switch off make the core a plain 240-sample delay, so the 0.5 block fills the
    // delay line.
    core.prepare (48000.0, 256, 2, 240);
    core.setParameters (0.0f, 0.0f, 0.0f);
    auto first = makeStereo (256);
    std::fill (first.left.begin(), first.left.end(), 0.5f);
    run (core, first, 256);
    // Without the reset, the second block of silence would output the stored 0.5 samples; after
    // it, every sample must be zero.
    core.reset();
    auto second = makeStereo (256);
    run (core, second, 256);
    EXPECT_TRUE (std::all_of (second.left.begin(), second.left.end(), [] (float v) { return v == 0.0f; }));
}

TEST (DeEsserCore, ProcessAllocatesNothing)
{
    const auto rate = 96000.0;
    vndess::DeEsserCore core;
    core.prepare (rate, 1024, 2, lookaheadFor (rate));
    auto s = makeStereo (8192);
    addFadedTone (s.left, 8000.0, 0.4, rate, 0, -1, 0.0);
    addFadedTone (s.right, 6000.0, 0.4, rate, 0, -1, 0.0);

    // The counter starts after prepare, so it counts only setParameters, processing in active,
    // bypassed and delta settings, and reset.
    vornel::test::AllocationCounter counter;
    for (const auto settings : { 0, 1, 2 })
    {
        core.setParameters (70.0f, settings == 1 ? 0.0f : 1.0f, settings == 2 ? 1.0f : 0.0f);
        run (core, s, 1024);
    }
    core.reset();
    EXPECT_EQ (counter.count(), 0);
}
