/*
 * Tests BiquadDesign's float coefficient designs against JUCE's double designs. Six-element arrays
 * are laid out b0, b1, b2, a0, a1, a2 with a0 normalised to 1. polesInside applies the stability
 * triangle to a1 and a2, and dcGain evaluates the response at z = 1. The cases cover rounding
 * equality at an ordinary rate, stability and DC gain of very low designs at high rates, the
 * pass-through fallback, and the five-coefficient band-pass and peak compared in dB at three
 * frequencies.
 */
#include "dsp/BiquadDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using DoubleDesign = juce::dsp::IIR::ArrayCoefficients<double>;

// For 1 + a1 z^-1 + a2 z^-2, both poles lie inside the unit circle exactly when |a2| < 1 and 1 ±
// a1 + a2 > 0. The strict inequalities count poles on the circle as outside.
bool polesInside (const BiquadDesign::Array& c)
{
    const double a1 = c[4], a2 = c[5];
    return std::abs (a2) < 1.0 && 1.0 + a1 + a2 > 0.0 && 1.0 - a1 + a2 > 0.0;
}

// At z = 1 every delay term is 1, so the gain is the ratio of the coefficient sums. A high-pass
// gives exactly 0 only when b0 + b1 + b2 cancels exactly.
double dcGain (const BiquadDesign::Array& c)
{
    return ((double) c[0] + c[1] + c[2]) / (1.0 + c[4] + c[5]);
}
} // namespace

TEST (BiquadDesign, EqualsPlainRoundingAwayFromTheUnitCircle)
{
    const auto exact = DoubleDesign::makePeakFilter (48000.0, 1000.0, 1.0, 2.0);
    const auto rounded = BiquadDesign::peak (48000.0, 1000.0, 1.0, 2.0);
    // These four must equal the double design divided by a0 and rounded once to float; b1 only has
    // to come within 2e-7.
    for (size_t i : { 0u, 2u, 4u, 5u })
        EXPECT_EQ (rounded[i], (float) (exact[i] / exact[3])) << i;
    EXPECT_NEAR (rounded[1], exact[1] / exact[3], 2e-7);
    EXPECT_EQ (rounded[3], 1.0f);
}

TEST (BiquadDesign, KeepsLowPolesInsideTheCircleAtHighChainRates)
{
    struct Case
    {
        const char* name;
        BiquadDesign::Array design;
        double expectedDcGain;
        double toleranceDb;
    };

    const Case cases[] = {
        { "high-pass 20 Hz at 384 kHz", BiquadDesign::highPass (384000.0, 20.0, 0.707), 0.0, 0.0 },
        { "high-pass 20 Hz Q 10 at 768 kHz", BiquadDesign::highPass (768000.0, 20.0, 10.0), 0.0, 0.0 },
        { "low-pass 15 Hz at 768 kHz", BiquadDesign::lowPass (768000.0, 15.0, 0.707), 1.0, 0.01 },
        // Coefficients near 2 carry only about 1e-7 of resolution, the size of these designs' own
        // margin: the gain at DC stays within a couple of dB, the poles stay inside.
        { "low shelf 20 Hz +18 dB at 768 kHz", BiquadDesign::lowShelf (768000.0, 20.0, 0.707, 7.943282347), 7.943282347, 2.0 },
        { "bell 20 Hz Q 10 -18 dB at 768 kHz", BiquadDesign::peak (768000.0, 20.0, 10.0, 0.125892541), 1.0, 2.0 },
        { "high shelf 15 Hz -18 dB at 768 kHz", BiquadDesign::highShelf (768000.0, 15.0, 0.707, 0.125892541), 1.0, 2.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (polesInside (c.design)) << c.name;
        // An expected gain of 0 demands an exact zero, since its log would be minus infinity.
        // Otherwise the ratio in dB must fall within the tolerance; for example, +18 dB is a
        // linear 7.943.
        if (c.expectedDcGain == 0.0)
            EXPECT_EQ (dcGain (c.design), 0.0) << c.name;
        else
            EXPECT_NEAR (20.0 * std::log10 (dcGain (c.design) / c.expectedDcGain), 0.0, c.toleranceDb) << c.name;
    }
}

TEST (BiquadDesign, AnUnusableDesignBecomesAPassThrough)
{
    // This input has a0 = 0, so it cannot be normalised. The expected result is the identity
    // filter: b0 = a0 = 1 and everything else 0.
    const auto design = BiquadDesign::toFloat ({ 1.0, 2.0, 1.0, 0.0, 1.0, 1.0 });
    EXPECT_EQ (design, (BiquadDesign::Array { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f }));
}

// The de-esser's five-coefficient designs (b0, b1, b2, a1, a2) against JUCE's double designs of the
// same filters: the band-pass as the tangent form of the same prototype, the peak with its depth
// redesigned from a kept shape.
TEST (BiquadDesign, FiveCoefficientDesignsMatchTheDoubleDesigns)
{
    // Here z stands for e^{-jω}, playing the role of z^-1, so c[1] * z is the one-sample delay
    // term; the result is the magnitude in dB.
    const auto responseDb = [] (const std::array<double, 6>& c, double rate, double frequency) {
        const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / rate);
        return 20.0 * std::log10 (std::abs ((c[0] + c[1] * z + c[2] * z * z) / (c[3] + c[4] * z + c[5] * z * z)));
    };
    // Inserts a0 = 1 so the five coefficients share the six-element layout of the references.
    const auto widen = [] (const float* c) {
        return std::array<double, 6> { c[0], c[1], c[2], 1.0, c[3], c[4] };
    };

    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const double centre : { 3000.0, 7000.0, 12000.0 })
        {
            float bandPass[5], cut[5];
            BiquadDesign::bandPass (bandPass, rate, centre, 1.4);
            // The shape depends only on rate, centre and Q, so it is computed once and reused for
            // each depth.
            const auto shape = BiquadDesign::peakShape (rate, centre, 1.4);
            const auto bandPassReference = DoubleDesign::makeBandPass (rate, centre, 1.4);

            for (const double f : { 0.25 * centre, centre, 1.7 * centre })
                EXPECT_NEAR (responseDb (widen (bandPass), rate, f), responseDb (bandPassReference, rate, f), 1e-3) << rate << " " << f;
            // The band-pass must peak at unity gain, 0 dB, at its centre.
            EXPECT_NEAR (responseDb (widen (bandPass), rate, centre), 0.0, 1e-4);

            for (const double depthDb : { -12.0, -3.0, 0.0 })
            {
                BiquadDesign::peak (cut, shape, depthDb);
                // JUCE takes a linear gain, so the depth is converted: -12 dB gives about 0.251,
                // and 0 dB gives 1, a flat filter.
                const auto reference = DoubleDesign::makePeakFilter (rate, centre, 1.4, std::pow (10.0, depthDb / 20.0));
                for (const double f : { 0.25 * centre, centre, 1.7 * centre })
                    EXPECT_NEAR (responseDb (widen (cut), rate, f), responseDb (reference, rate, f), 1e-3) << rate << " " << f;
                // At the centre the cut must land on the requested depth itself.
                EXPECT_NEAR (responseDb (widen (cut), rate, centre), depthDb, 1e-3);
            }
        }
}
