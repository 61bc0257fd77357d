/*
 * Tests the distortion stage's four static waveshapes and the stage's signal path, both driven
 * through a rig that binds the stage, switches it on and feeds blocks through StageDriver. Each
 * waveshape is checked against an independent reference formula, at its knees and at its slope at
 * zero, and style values are checked for how they map to a shape. Path tests measure steady-state
 * sine gain in dB to check that small-signal gain follows the drive and that the tone control
 * matches a modelled one-pole split with a 5 Hz DC blocker. The last test checks that the stage
 * leaves audio untouched when off or fully dry, and that the drive ramp keeps running while the
 * stage is off.
 */
#include "dsp/DistortionStage.h"

#include "support/ParameterFixture.h"
#include "support/Signals.h"
#include "support/StageDriver.h"
#include "support/StageTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using vornel::test::rmsDb;
using vornel::test::Scaling;
using vornel::test::sine;

constexpr double pi = juce::MathConstants<double>::pi;

struct DistortionRig
{
    // DIST_BYPASS is set to 1 right away, so every rig starts with the stage active. A test must
    // set it to 0 to switch the stage off.
    explicit DistortionRig (double rate) : driver (stage, rate), chainRate (rate)
    {
        stage.bindParameters (params.parameters);
        params.set ("DIST_BYPASS", 1.0f);
    }

    /** Prepares the stage: DC blockers for the rate, smoothers on the present values. */
    void snap() { driver.prepare(); }

    /** One block; `right` may be null. */
    void block (std::vector<float>& left, std::vector<float>* right)
    {
        // A null right pointer passes a single channel to the driver.
        driver.block (left.data(), right != nullptr ? right->data() : nullptr, (int) left.size());
    }

    // Stereo sine through the stage; returns the output gain in dB after a settling second.
    double sineGainDb (double frequency, float amplitude)
    {
        // The sine runs for 1.5 s. The first second is skipped so the DC blocker and smoothers
        // settle, and the last half second's RMS is compared with the same span of the input.
        const auto total = static_cast<int> (chainRate * 1.5);
        const auto settle = static_cast<int> (chainRate);
        const auto input = sine (frequency, chainRate, total, amplitude, 0.0, Scaling::inFloat);
        auto left = input, right = input;

        block (left, &right);

        // Both channels get the same sine, so every settled sample must come out equal on both.
        for (int i = settle; i < total; ++i)
            EXPECT_EQ (left[(size_t) i], right[(size_t) i]);
        return rmsDb (left, (size_t) settle, (size_t) total) - rmsDb (input, (size_t) settle, (size_t) total);
    }

    vornel::test::ParameterFixture params;
    DistortionStage stage;
    vornel::test::StageDriver driver;
    double chainRate;
};

// The blend weight (tanh(4x)+1)/2 is near 1 for positive x and near 0 for negative x. At x = 1 the
// result is about tanh(1) = 0.7616, and at x = -1 it is about tanh(-0.82)/0.82 = -0.8232, matching
// the Tube rows of the table below.
double tubeReference (double x)
{
    const auto w = (std::tanh (4.0 * x) + 1.0) * 0.5;
    return w * std::tanh (x) + (1.0 - w) * std::tanh (0.82 * x) / 0.82;
}

double ironReference (double x) { return std::tanh (x + 0.15 * x * x * x / (x * x + 1.0)); }
double exciteReference (double x) { return std::tanh (x + 0.2 * std::tanh (4.0 * x * x * x)); }

// Identity below 0.4, a quadratic knee up to 0.55, and a flat 0.475 beyond. At 0.5, t = 2/3 and 2t
// - t² = 8/9, giving 0.4 + 0.075·8/9 = 0.4667. The knee's slope is 1 at t = 0 and 0 at t = 1, so
// it meets both neighbouring pieces smoothly.
double clipReference (double x)
{
    const auto m = std::abs (x);
    const auto sign = x < 0.0 ? -1.0 : 1.0;
    if (m < 0.4)
        return x;
    if (m < 0.55)
    {
        const auto t = (m - 0.4) / 0.15;
        return sign * (0.4 + 0.075 * (2.0 * t - t * t));
    }
    return sign * 0.475;
}
} // namespace

TEST (DistortionWaveshapes, MatchTheirCurvesAtChosenInputs)
{
    struct Case
    {
        DistortionStage::Waveshape shape;
        float x;
        double expected;
        const char* name;
    };
    const Case datasheet[] {
        { DistortionStage::distWaveshapeTube, 1.0f, 0.7616, "Tube" },
        { DistortionStage::distWaveshapeTube, -1.0f, -0.8232, "Tube" },
        { DistortionStage::distWaveshapeIron, 1.0f, 0.7913, "Iron" },
        { DistortionStage::distWaveshapeExcite, 1.0f, 0.8336, "Excite" },
        { DistortionStage::distWaveshapeClip, 0.3f, 0.3, "Clip" },
        { DistortionStage::distWaveshapeClip, 0.5f, 0.4667, "Clip" },
        { DistortionStage::distWaveshapeClip, 0.7f, 0.475, "Clip" },
        { DistortionStage::distWaveshapeClip, -0.7f, -0.475, "Clip" },
    };
    for (const auto& c : datasheet)
        EXPECT_NEAR (c.shape (c.x), c.expected, 1e-4) << c.name << " at " << c.x;

    struct Curve
    {
        DistortionStage::Waveshape shape;
        double (*reference) (double);
        const char* name;
    };
    const Curve curves[] { { DistortionStage::distWaveshapeTube, tubeReference, "Tube" },
                           { DistortionStage::distWaveshapeIron, ironReference, "Iron" },
                           { DistortionStage::distWaveshapeExcite, exciteReference, "Excite" },
                           { DistortionStage::distWaveshapeClip, clipReference, "Clip" } };
    for (const auto& curve : curves)
        for (float x = -8.0f; x <= 8.0f; x += 0.03125f)
            EXPECT_NEAR (curve.shape (x), curve.reference (x), 2e-6) << curve.name << " at " << x;

    // Far out, where the blend weight is all but 0 or 1 (tanh (4x) comes from tanh (x) by the
    // double-angle identity), Tube still follows its formula.
    for (float x = -40.0f; x <= 40.0f; x += 0.0078125f)
        ASSERT_NEAR (DistortionStage::distWaveshapeTube (x), tubeReference (x), 2e-6) << "Tube at " << x;
}

TEST (DistortionWaveshapes, ClipKneeJoinsValueAndSlopeAndTubeHasUnitSlopeAtZero)
{
    const auto clip = DistortionStage::distWaveshapeClip;
    for (const float knee : { 0.4f, 0.55f, -0.4f, -0.55f })
    {
        const float h = 1e-3f;
        // At 0.4 the curve has slope 1, so the two samples 2h apart differ by about 2e-3, which
        // sits under the 2.5e-3 bound. A jump in value at the knee would break this bound.
        EXPECT_NEAR (clip (knee - h), clip (knee + h), 2.5e-3f) << "value at " << knee;
        const auto slopeBelow = (clip (knee - h) - clip (knee - 2 * h)) / h;
        const auto slopeAbove = (clip (knee + 2 * h) - clip (knee + h)) / h;
        EXPECT_NEAR (slopeBelow, slopeAbove, 0.03f) << "slope at " << knee;
    }
    EXPECT_EQ (clip (0.0f), 0.0f);

    for (const auto shape : { DistortionStage::distWaveshapeTube, DistortionStage::distWaveshapeIron,
                              DistortionStage::distWaveshapeExcite, DistortionStage::distWaveshapeClip })
        EXPECT_NEAR (shape (1e-4f) / 1e-4f, 1.0f, 1e-3f);
}

TEST (DistortionWaveshapes, StyleIndexRoundsHalfAwayAndClamps)
{
    using S = DistortionStage;
    // clang-format off
    struct Case { float style; S::Waveshape expected; };
    // Exact halves round upward here (0.5 gives Iron, 2.5 gives Clip, 2.49 stays Excite). Styles
    // outside the range clamp to the ends, and NaN gives Tube.
    const Case cases[] { { 0.0f, S::distWaveshapeTube }, { 1.0f, S::distWaveshapeIron },
                         { 2.0f, S::distWaveshapeExcite }, { 3.0f, S::distWaveshapeClip },
                         { 0.5f, S::distWaveshapeIron }, { 2.49f, S::distWaveshapeExcite },
                         { 2.5f, S::distWaveshapeClip }, { -3.0f, S::distWaveshapeTube },
                         { 9.0f, S::distWaveshapeClip }, { std::nanf (""), S::distWaveshapeTube } };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ (S::waveshapeForStyle (c.style), c.expected) << "style " << c.style;
}

TEST (DistortionStage, SmallSignalGainIsTheSquareRootOfTheDrive)
{
    for (const float style : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        for (const float driveDb : { 0.0f, 12.0f, 36.0f })
        {
            DistortionRig rig (48000.0);
            rig.params.set ("DIST_STYLE", style);
            rig.params.set ("DIST_DRIVE", driveDb);
            rig.params.set ("DIST_TONE", 0.0f);
            rig.params.set ("DIST_MIX", 100.0f);
            rig.snap();
            // Half the drive in dB is the square root of the linear drive, so 36 dB of drive gives
            // 18 dB, about a factor of 7.9. The 1e-4 amplitude keeps every shape in its unit-slope
            // region.
            EXPECT_NEAR (rig.sineGainDb (1000.0, 1e-4f), driveDb / 2.0, 0.05) << "style " << style << " drive " << driveDb;
        }
    }
}

TEST (DistortionStage, ToneTiltsAroundFifteenHundredHertz)
{
    // Independent model of the split: one-pole low-pass L = a / (1 - (1 - a) z^-1) with
    // a = w / (1 + w), w = 2 pi 1500 / R; out = low L + high (1 - L); DC blocker at 5 Hz.
    const double rate = 48000.0;
    const auto w = 2.0 * pi * 1500.0 / rate;
    const auto a = w / (1.0 + w);

    for (const float toneDb : { -6.0f, 0.0f, 6.0f })
    {
        for (const double frequency : { 60.0, 500.0, 1500.0, 6000.0, 16000.0 })
        {
            DistortionRig rig (rate);
            rig.params.set ("DIST_DRIVE", 0.0f);
            rig.params.set ("DIST_TONE", toneDb);
            rig.params.set ("DIST_MIX", 100.0f);
            rig.snap();

            // z1 is e^(-jωT) at the test frequency, where the model's transfer functions are
            // evaluated.
            const auto z1 = std::polar (1.0, -2.0 * pi * frequency / rate);
            const auto lowpass = a / (1.0 - (1.0 - a) * z1);
            const auto high = std::pow (10.0, toneDb / 20.0), low = std::pow (10.0, -toneDb / 20.0);
            const auto k = std::tan (pi * 5.0 / rate), t = std::tan (pi * frequency / rate);
            // Magnitude of a bilinear, prewarped first-order high-pass at 5 Hz. At 60 Hz, t ≈
            // 0.00393 and k ≈ 0.00033, giving about -0.03 dB.
            const auto blocker = t / std::sqrt (t * t + k * k);
            // The low band gets the inverse of the tone gain and the high band gets the tone gain.
            // Their complex sum is taken before the magnitude, so phase between the bands counts.
            const auto expected = 20.0 * std::log10 (std::abs (low * lowpass + high * (1.0 - lowpass)) * blocker);

            EXPECT_NEAR (rig.sineGainDb (frequency, 1e-4f), expected, 0.05) << "tone " << toneDb << " at " << frequency;
        }
    }

    // At the low extreme the split hands over the whole band: +/-6 dB of tone gives -/+6 dB there.
    DistortionRig bright (rate), dark (rate);
    bright.params.set ("DIST_DRIVE", 0.0f);
    bright.params.set ("DIST_TONE", 6.0f);
    bright.snap();
    dark.params.set ("DIST_DRIVE", 0.0f);
    dark.params.set ("DIST_TONE", -6.0f);
    dark.snap();
    // At 40 Hz the low-pass passes nearly all of the signal, so the inverse tone gain dominates.
    // At 16 kHz the one-pole still leaks, so only 3.5 dB is required there.
    EXPECT_NEAR (bright.sineGainDb (40.0, 1e-4f), -6.0, 0.3);
    EXPECT_NEAR (dark.sineGainDb (40.0, 1e-4f), 6.0, 0.3);
    EXPECT_GT (bright.sineGainDb (16000.0, 1e-4f), 3.5);
    EXPECT_LT (dark.sineGainDb (16000.0, 1e-4f), -3.5);
}

TEST (DistortionStage, OffOrDryLeavesTheInputExactlyAndRampsKeepTime)
{
    DistortionRig rig (44100.0);
    rig.params.set ("DIST_DRIVE", 0.0f);
    rig.snap();

    std::vector<float> left (512), right (512);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.8f * static_cast<float> (std::sin (0.05 * double (i)));
    const auto original = left;

    // Off: the drive ramp started now has advanced by the sub-block when the stage comes back.
    rig.params.set ("DIST_DRIVE", 12.0f);
    rig.params.set ("DIST_BYPASS", 0.0f);
    rig.block (left, &right);
    // Parameters changed while off must not touch the samples of that block.
    EXPECT_EQ (left, original);
    EXPECT_EQ (right, original);
    // The drive smoother still consumed 512 steps of its 882-step ramp during the off block.
    EXPECT_EQ (StageTestAccess::driveSmoother (rig.stage).getStepsLeft(), 882 - 512);

    // On with mix 0: every sample passes untouched.
    rig.params.set ("DIST_MIX", 0.0f);
    rig.params.set ("DIST_BYPASS", 1.0f);
    // Preparing again sets the smoothers to the present values, so mix is 0 from the first sample
    // rather than ramping down.
    rig.snap();
    rig.block (left, &right);
    EXPECT_EQ (left, original);

    // Mono: channel 1 is not touched.
    rig.params.set ("DIST_MIX", 100.0f);
    rig.snap();
    // The left channel is still the original here, so any difference comes from this mono block
    // alone.
    rig.block (left, nullptr);
    EXPECT_NE (left, original);
    EXPECT_EQ (right, original);
}
