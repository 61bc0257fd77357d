/*
 * Checks the tape machine model against a reference that restates its three machines' formulas
 * sample by sample. processTapeMachineSample, driven by settings from makeTapeModelSettings, must
 * match that reference to the bit in output, metered level and state. Further tests check the
 * following. The two-channel lane kernel must match the scalar model. Only the sign of speed picks
 * slow or fast, and the level pointer may be null. Silence must decay to exact zeros, and
 * applyTapeSaturationMapping must follow a table. Re-initialising must clear the running values
 * and keep the mapping. Each state is prepared by initialising at a rate, then mapping.
 */
#include "dsp/TapeLanes.h"
#include "dsp/TapeMachine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The model written out sample by sample exactly as the data sheet states it, recomputing every
// derived value on each call; the stage's per-block settings must reproduce it bit for bit. It
// takes tanh and atan from the same fast functions as the stage (their own accuracy against the
// exact functions is tested on their own).
using vornel::fastmath::atan;
using vornel::fastmath::tanh;
// The reference converts through the same tapeGainFromDb as the stage, so gain rounding cannot
// cause a mismatch.
float referenceGain (float v) { return tapeGainFromDb (v); }

// Slew limiter, hysteresis blend and asymmetric saturation, used by machines 1 and 2. Each step
// may move at most 0.3 · driveGain · rateScale; with both at 1, a jump from 0 to 1 is taken as
// 0.3.
float referenceH (TapeMachineState& s, float x)
{
    const float limit = 0.3f * s.driveGain * s.rateScale;
    float delta = x - s.slew;
    delta = delta < -limit ? -limit : (delta > limit ? limit : delta);
    s.slew = s.slew + delta;
    const float v = s.slew;
    const float u = s.driveGain * v;
    // memoryAmount blends the previous output, scaled by rateScale, with the driven input. At 0
    // the stored hysteresis has no effect.
    const float h = s.memoryAmount * s.rateScale * s.hysteresis + (1.0f - s.memoryAmount) * u;
    const float w = u + 0.25f * h;
    const float k = 1.0f + 0.8f * s.characterAmount;
    // Negative values saturate harder. With characterAmount 1, k is 1.8, so the result is tanh(1.8
    // w) / 1.8, which levels off near 0.56 instead of 1.
    const float sat = w >= 0.0f ? tanh (w) : tanh (k * w) / k;
    // The saturated value is used in full once |v| reaches 0.125. Below that it is blended back
    // toward the linear u; for example, |v| = 0.05 takes 40 % of the saturation.
    const float z = u + (sat - u) * std::min (1.0f, 8.0f * std::abs (v));
    // Values below 1e-15 are flushed to zero so that silence settles on exact zeros, as the
    // silence test requires.
    s.hysteresis = std::abs (z) < 1e-15f ? 0.0f : z;
    if (std::abs (v) < 1e-15f)
        s.slew = 0.0f;
    return z;
}

// Compressor: a one-pole high-pass sidechain feeds an envelope follower with separate attack and
// release coefficients. Gain falls as the envelope exceeds the threshold.
float referenceC (TapeMachineState& s, float p)
{
    // One-pole high-pass: coefficient × (previous output + input − previous input), so a constant
    // input decays to zero in the sidechain.
    const float hp = (s.sidechainOutput + p - s.sidechainInput) * s.sidechainCoeff;
    s.sidechainInput = p;
    s.sidechainOutput = hp;
    // The attack coefficient is used while the detected level rises above the envelope, and the
    // release coefficient otherwise.
    const float k = std::abs (hp) > s.envelope ? s.attackCoeff : s.releaseCoeff;
    s.envelope = k * s.envelope + (1.0f - k) * std::abs (hp);
    if (std::abs (s.envelope) < 1e-15f)
        s.envelope = 0.0f;
    const float over = std::max (0.0f, s.envelope - s.compressionThreshold);
    // Example: compressionAmount 1, envelope 0.5 and threshold 0.12 give over = 0.38, so p is
    // divided by 1 + 1.14 = 2.14.
    return p / (1.0f + 3.0f * s.compressionAmount * over);
}

// Machines 2 and 1 have their own branches; 0 and any other value take the last one. level, if not
// null, receives what the meter reads. For 1 and 2 that is the driven input to the slew stage;
// otherwise it is the pre-saturation value.
float referenceModel (TapeMachineState& s, int machine, float input, float drive, float character,
                      float memory, float compression, int speed, float* level)
{
    // Only a positive speed is fast, so zero and any negative value run slow, as a later test
    // relies on.
    const bool fast = speed > 0;
    if (machine == 2)
    {
        const float g = referenceGain (0.068f * drive + 0.85f);
        const float sIn = input * g * (fast ? 0.95f : 1.02f);
        // previousInput keeps the last scaled input for the difference d. smoothA, smoothB and
        // smoothC are one-pole smoothers with fixed coefficients.
        const float d = sIn - s.previousInput;
        s.previousInput = sIn;
        s.smoothA = 0.997f * s.smoothA + 0.003f * d;
        s.smoothB = 0.994f * s.smoothB + 0.006f * sIn;
        const float y = sIn + (0.05f * character + 0.02f) * s.smoothA + (0.11f * memory + 0.05f) * s.smoothB;
        if (level)
            *level = s.driveGain * y;
        const float z = referenceH (s, y);
        const float c = referenceC (s, z);
        const float t = tanh ((1.0f + 0.1f * character + 0.06f * memory) * (c + (0.035f * character + 0.015f) * s.smoothB));
        const float e = c + (t - c) * (0.1f * memory + 0.12f);
        s.smoothC = 0.996f * s.smoothC + 0.004f * e;
        const float f = e + (s.smoothC - e) * (0.06f + 0.06f * memory);
        // Output gain falls with drive. At drive 30 the divisor is 2.5, so f is scaled by 0.896 /
        // 2.5 = 0.3584.
        return 0.896f * f / (1.0f + 1.5f * drive / 30.0f);
    }
    if (machine == 1)
    {
        const float sIn = input * (fast ? 0.94f : 1.02f);
        if (level)
            *level = s.driveGain * sIn;
        const float z = referenceH (s, sIn);
        s.smoothA = 0.991f * s.smoothA + 0.009f * z;
        const float p = z + (0.06f * memory + 0.03f) * s.smoothA;
        const float q = referenceC (s, p);
        const float k = 0.06f * character + 0.02f;
        s.smoothC = 0.988f * s.smoothC + 0.012f * q;
        // At drive 30 the divisor is 3.9, giving an overall factor of 1.33 / 3.9 ≈ 0.341.
        return 1.33f * ((1.0f - k) * q + k * s.smoothC) / (1.0f + 2.9f * drive / 30.0f);
    }
    // This branch never calls referenceH, so the slew and hysteresis values are left untouched.
    const float g = referenceGain (0.055f * drive + 0.4f);
    const float sIn = input * g * (fast ? 0.9f : 0.97f);
    const float d = sIn - s.previousInput;
    s.previousInput = sIn;
    s.smoothB = 0.992f * s.smoothB + 0.008f * sIn;
    s.smoothA = 0.986f * s.smoothA + 0.014f * (sIn + (0.1f * memory + 0.06f) * s.smoothB);
    const float pre = (0.92f + 0.16f * character) * (sIn + (0.03f + 0.03f * character) * d);
    if (level)
        *level = pre;
    const float t = tanh (pre);
    const float a = 0.63661975f * atan ((1.04f + 0.24f * character) * t);
    const float m = t + (a - t) * (0.18f + 0.22f * character);
    const float n = m + (0.05f * memory + 0.02f) * s.smoothA;
    const float q = referenceC (s, n);
    s.smoothC = 0.994f * s.smoothC + 0.006f * std::abs (q);
    const float weight = fast ? 0.78f : 1.0f;
    // At drive 30 the makeup factor is 1.081 × 1.35 ≈ 1.459. smoothC tracks |q| and is subtracted,
    // with only 0.78 of its weight at fast speed.
    return 1.081f * (1.0f + 0.35f * std::sqrt (drive / 30.0f)) * (q - weight * s.smoothC * (0.008f + 0.018f * compression))
           / (1.0f + 0.08f * (g - 1.0f));
}

// applyTapeSaturationMapping takes no rate. The time constants checked later use the rate given to
// initialiseTapeMachineState, so initialising must come first.
TapeMachineState preparedState (int machine, double rate, float drive, float character, float memory, float compression)
{
    TapeMachineState state;
    initialiseTapeMachineState (state, rate);
    applyTapeSaturationMapping (state, machine, drive, character, memory, compression);
    return state;
}

// Compares every byte of the state, so a tiny leftover value where zero is expected also fails.
bool sameBits (const TapeMachineState& a, const TapeMachineState& b)
{
    return std::memcmp (&a, &b, sizeof (TapeMachineState)) == 0;
}
} // namespace

TEST (TapeMachineModel, PerBlockSettingsReproduceTheSampleBySampleFormulasBitForBit)
{
    struct Settings
    {
        float drive, character, memory, compression;
    };
    // Settings cover all zeros, a moderate mix, all maxima and an uneven mix.
    const Settings settings[] { { 0.0f, 0.0f, 0.0f, 0.0f }, { 10.0f, 0.1f, 0.5f, 0.1f }, { 30.0f, 1.0f, 1.0f, 1.0f }, { 17.3f, 0.77f, 0.13f, 0.61f } };
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.5f);

    for (int machine = 0; machine < 3; ++machine)
        for (const int speed : { 0, 1 })
            for (const auto& s : settings)
                for (const double rate : { 22050.0, 44100.0, 192000.0 })
                {
                    auto fast = preparedState (machine, rate, s.drive, s.character, s.memory, s.compression);
                    // The reference starts from a byte-for-byte copy of the stage's state.
                    auto reference = fast;
                    const auto model = makeTapeModelSettings (machine, s.drive, s.character, s.memory, s.compression, speed);
                    for (int i = 0; i < 4000; ++i)
                    {
                        // The first 3000 samples alternate every 250 samples between loud (×4) and
                        // quiet (×0.05) noise, reaching both attack and release. The last 1000
                        // samples are silent.
                        const auto x = i < 3000 ? noise (random) * (i % 500 < 250 ? 4.0f : 0.05f) : 0.0f;
                        float levelFast = 0.0f, levelReference = 0.0f;
                        const auto yFast = processTapeMachineSample (fast, model, x, &levelFast);
                        const auto yReference = referenceModel (reference, machine, x, s.drive, s.character,
                                                                s.memory, s.compression, speed, &levelReference);
                        ASSERT_EQ (std::memcmp (&yFast, &yReference, sizeof (float)), 0)
                            << "machine " << machine << " speed " << speed << " drive " << s.drive << " sample " << i;
                        ASSERT_EQ (levelFast, levelReference);
                    }
                    // After 4000 samples, every field of the two states must still agree, not just
                    // the outputs.
                    EXPECT_TRUE (sameBits (fast, reference));
                }
}

TEST (TapeMachineModel, MasterOnTwoChannelsAtOnceGivesEachChannelsSampleBySampleBits)
{
    // Two different signals and two different states (the right channel was prepared at another
    // rate, so every coefficient differs), in runs of odd lengths and across the kernel's pieces:
    // output, level and state must be the scalar model's to the bit. Loud noise, a quiet stretch
    // and silence reach the compressor's attack, release and floor and tanh's and atan's seams.
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    for (const int speed : { 0, 1 })
    {
        const auto model = makeTapeModelSettings (0, 17.0f, 0.6f, 0.3f, 0.8f, speed);
        // The two channels are prepared at 96 kHz and 44.1 kHz, so their rate-derived coefficients
        // differ while sharing one model.
        TapeMachineState lanes[2] { preparedState (0, 96000.0, 17.0f, 0.6f, 0.3f, 0.8f),
                                    preparedState (0, 44100.0, 17.0f, 0.6f, 0.3f, 0.8f) };
        TapeMachineState scalar[2] { lanes[0], lanes[1] };

        // The states persist from run to run, so each length continues from where the previous run
        // left both channels.
        for (const int length : { 1, 3, 4, 255, 256, 257, 700, 5, 1000 })
        {
            std::vector<float> signal[2], level[2], expected[2], expectedLevel[2];
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                {
                    // Loud (6) and quiet (0.01) stretches alternate every 150 samples, and the
                    // right channel is scaled by 0.4. The 1000-sample run is all zeros.
                    const float gain = length == 1000 ? 0.0f : (i % 300 < 150 ? 6.0f : 0.01f) * (c == 0 ? 1.0f : 0.4f);
                    signal[c].push_back (gain * noise (random));
                    float l = 0.0f;
                    expected[c].push_back (processTapeMachineSample (scalar[c], model, signal[c].back(), &l));
                    expectedLevel[c].push_back (l);
                }
            for (auto& v : level)
                v.assign ((size_t) length, 0.0f);

            float* wet[] { signal[0].data(), signal[1].data() };
            float* levels[] { level[0].data(), level[1].data() };
            // The kernel works in place: the wet buffers are overwritten with output and the level
            // buffers filled, then both are checked against the scalar results.
            vornel::tape::lanes::masterTwoChannels (lanes[0], lanes[1], model, wet, levels, length);

            for (int c = 0; c < 2; ++c)
            {
                ASSERT_EQ (std::memcmp (signal[c].data(), expected[c].data(), sizeof (float) * (size_t) length), 0)
                    << "channel " << c << " run of " << length;
                ASSERT_EQ (std::memcmp (level[c].data(), expectedLevel[c].data(), sizeof (float) * (size_t) length), 0);
                ASSERT_TRUE (sameBits (lanes[c], scalar[c]));
            }
        }
    }
}

TEST (TapeMachineModel, SpeedSignSelectsTheTapeSpeedAndLevelPointerIsOptional)
{
    for (int machine = 0; machine < 3; ++machine)
    {
        auto slowA = preparedState (machine, 48000.0, 12.0f, 0.3f, 0.5f, 0.4f);
        auto slowB = slowA, fastA = slowA, fastB = slowA, unmetered = slowA;
        for (int i = 0; i < 2000; ++i)
        {
            const auto x = 0.7f * std::sin (0.01f * float (i));
            float level = 0.0f;
            // Speed -3 must act as 0 and speed 5 as 1. Passing nullptr for level must not change
            // the output.
            EXPECT_EQ (processTapeMachineSample (slowA, machine, x, 12.0f, 0.3f, 0.5f, 0.4f, 0, &level),
                       processTapeMachineSample (slowB, machine, x, 12.0f, 0.3f, 0.5f, 0.4f, -3, nullptr));
            const auto y = processTapeMachineSample (fastA, machine, x, 12.0f, 0.3f, 0.5f, 0.4f, 1, &level);
            EXPECT_EQ (y, processTapeMachineSample (fastB, machine, x, 12.0f, 0.3f, 0.5f, 0.4f, 5, nullptr));
            EXPECT_EQ (y, processTapeMachineSample (unmetered, machine, x, 12.0f, 0.3f, 0.5f, 0.4f, 1, nullptr));
        }
        // After 2000 samples, the slow and fast states must have diverged for every machine.
        EXPECT_FALSE (sameBits (slowA, fastA)) << "machine " << machine;
    }
}

TEST (TapeMachineModel, SilenceGivesExactZeroFromRestAndAfterMusic)
{
    // Denormals are flushed for this scope while the decay to zero is checked.
    const juce::ScopedNoDenormals noDenormals;
    for (int machine = 0; machine < 3; ++machine)
    {
        for (const int speed : { 0, 1 })
        {
            auto state = preparedState (machine, 44100.0, 30.0f, 1.0f, 1.0f, 1.0f);
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ (processTapeMachineSample (state, machine, 0.0f, 30.0f, 1.0f, 1.0f, 1.0f, speed, nullptr), 0.0f);

            for (int i = 0; i < 44100; ++i)
                processTapeMachineSample (state, machine, 0.9f * std::sin (0.03f * float (i)), 30.0f, 1.0f, 1.0f, 1.0f, speed, nullptr);

            // The output is zero as soon as the input is; the slowest running value, the envelope
            // with a 250 ms release, falls below 1e-15 after about 35 time constants.
            float y = 1.0f;
            // The run lasts 10 s, longer than the 8.75 s that 35 time constants of 250 ms take.
            for (int i = 0; i < 10 * 44100; ++i)
                y = processTapeMachineSample (state, machine, 0.0f, 30.0f, 1.0f, 1.0f, 1.0f, speed, nullptr);
            EXPECT_EQ (y, 0.0f) << "machine " << machine << " speed " << speed;
            EXPECT_EQ (state.hysteresis, 0.0f);
            EXPECT_EQ (state.slew, 0.0f);
            EXPECT_EQ (state.envelope, 0.0f);
        }
    }
}

TEST (TapeMachineModel, SaturationMappingFollowsTheMachineTable)
{
    struct Case
    {
        int machine;
        float drive, character, memory, compression;
        // The last four fields are the expected mapped values. c is the expected
        // compressionAmount, which also sets the threshold and time constants checked below.
        float driveGain, characterAmount, memoryAmount, c;
    };
    const Case cases[] {
        // Master maps only the compression; its other coefficients keep what they held.
        { 0, 10.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.4f, 0.42f },
        { 0, 30.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.4f, 0.0f },
        { 1, 0.0f, 0.3f, 0.5f, 0.0f, 1.0f, 0.3f, 0.53f, 0.1f },
        { 1, 20.0f, 1.0f, 1.0f, 1.0f, 10.0f, 1.0f, 0.88f, 0.86f },
        { 1, 6.0f, 1.7f, 2.0f, 2.0f, 1.9952623f, 1.0f, 0.999f, 1.0f },  // clamps
        { 1, 6.0f, -1.0f, -1.0f, -1.0f, 1.9952623f, 0.0f, 0.0f, 0.0f }, // negative results become 0
        { 2, 0.0f, 0.0f, 0.0f, 0.0f, 1.0964782f, 0.1f, 0.18f, 0.16f },
        { 2, 30.0f, 1.0f, 1.0f, 1.0f, 34.67369f, 0.8f, 0.64f, 0.72f },
    };
    for (const double rate : { 44100.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            TapeMachineState state;
            initialiseTapeMachineState (state, rate);
            applyTapeSaturationMapping (state, c.machine, c.drive, c.character, c.memory, c.compression);
            SCOPED_TRACE (testing::Message() << "machine " << c.machine << " drive " << c.drive << " rate " << rate);
            EXPECT_NEAR (state.driveGain, c.driveGain, 1e-4f * c.driveGain);
            EXPECT_NEAR (state.characterAmount, c.characterAmount, 1e-6f);
            EXPECT_NEAR (state.memoryAmount, c.memoryAmount, 1e-6f);
            EXPECT_NEAR (state.compressionAmount, c.c, 1e-6f);
            // For example, c = 0.42 gives a threshold of 0.4 − 0.1176 = 0.2824.
            EXPECT_NEAR (state.compressionThreshold, 0.4f - 0.28f * c.c, 1e-6f);

            // Envelope time constants from the coefficients: attack 5 ms down to 1 ms, release
            // 90 ms up to 250 ms as c goes from 0 to 1.
            const auto attackMs = -1000.0 / (rate * std::log (double (state.attackCoeff)));
            const auto releaseMs = -1000.0 / (rate * std::log (double (state.releaseCoeff)));
            EXPECT_NEAR (attackMs, 5.0 - 4.0 * c.c, 5e-3 * (5.0 - 4.0 * c.c));
            EXPECT_NEAR (releaseMs, 90.0 + 160.0 * c.c, 5e-3 * (90.0 + 160.0 * c.c));
        }
    }
}

TEST (TapeMachineModel, ReinitialisationClearsRunningValuesAndKeepsTheMapping)
{
    auto state = preparedState (2, 44100.0, 18.0f, 0.4f, 0.6f, 0.7f);
    for (int i = 0; i < 500; ++i)
        processTapeMachineSample (state, 2, 0.5f, 18.0f, 0.4f, 0.6f, 0.7f, 1, nullptr);
    // This keeps the mapped fields so they can be compared after re-initialising at another rate.
    const auto mapped = state;

    initialiseTapeMachineState (state, 176400.0);
    EXPECT_EQ (state.saturatorRate, 176400.0);
    EXPECT_EQ (state.compressorRate, 176400.0);
    EXPECT_EQ (state.filterRate, 176400.0);
    // 0.25 is 44100 / 176400.
    EXPECT_FLOAT_EQ (state.rateScale, 0.25f);
    // 100 Hz first-order high-pass: RC / (RC + T).
    const auto rc = 1.0 / (2.0 * juce::MathConstants<double>::pi * 100.0);
    // At 176400 Hz, rc ≈ 0.0015915 and T ≈ 5.669e-6, so the coefficient is about 0.99645.
    EXPECT_NEAR (state.sidechainCoeff, rc / (rc + 1.0 / 176400.0), 1e-6);
    for (const auto value : { state.hysteresis, state.slew, state.envelope, state.sidechainInput,
                              state.sidechainOutput, state.smoothA, state.smoothB, state.smoothC, state.previousInput })
        EXPECT_EQ (value, 0.0f);
    // Mapped values survive re-initialising unchanged, including the attack and release
    // coefficients, even though the rate changed.
    EXPECT_EQ (state.driveGain, mapped.driveGain);
    EXPECT_EQ (state.characterAmount, mapped.characterAmount);
    EXPECT_EQ (state.memoryAmount, mapped.memoryAmount);
    EXPECT_EQ (state.compressionAmount, mapped.compressionAmount);
    EXPECT_EQ (state.attackCoeff, mapped.attackCoeff);
    EXPECT_EQ (state.releaseCoeff, mapped.releaseCoeff);
}
