#include "dsp/Equaliser.h"

#include "dsp/BiquadDesign.h"

#include "support/AllocationCounter.h"
#include "support/ParameterFixture.h"
#include "support/Signals.h"
#include "support/StageDriver.h"
#include "support/StageTestAccess.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace
{
using vornel::test::noise;
using vornel::test::Scaling;
using vornel::test::sine;
using vornel::test::toneAmplitude;

constexpr std::array<const char*, 8> kPrefixes { "HP", "LS", "B1", "B2", "B3", "B4", "HS", "LP" };

enum class Shape
{
    highPass,
    lowShelf,
    peak,
    highShelf,
    lowPass
};

// The Audio EQ Cookbook biquads, designed and evaluated on the unit circle in long double: the
// reference every designed band is held against.
double cookbookGainDb (Shape shape, double rate, double f0, double q, double gainDb, double atHz)
{
    using Real = long double;
    const Real pi = 3.141592653589793238462643383279502884L;
    const Real w0 = 2 * pi * (Real) f0 / (Real) rate;
    const Real cw = std::cos (w0), sw = std::sin (w0);
    const Real alpha = sw / (2 * (Real) q);
    const Real a = std::pow ((Real) 10, (Real) gainDb / 40);
    const Real sa = 2 * std::sqrt (a) * alpha;

    Real b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (shape)
    {
        case Shape::peak:
            b0 = 1 + alpha * a;
            b1 = -2 * cw;
            b2 = 1 - alpha * a;
            a0 = 1 + alpha / a;
            a1 = -2 * cw;
            a2 = 1 - alpha / a;
            break;
        case Shape::lowShelf:
            b0 = a * ((a + 1) - (a - 1) * cw + sa);
            b1 = 2 * a * ((a - 1) - (a + 1) * cw);
            b2 = a * ((a + 1) - (a - 1) * cw - sa);
            a0 = (a + 1) + (a - 1) * cw + sa;
            a1 = -2 * ((a - 1) + (a + 1) * cw);
            a2 = (a + 1) + (a - 1) * cw - sa;
            break;
        case Shape::highShelf:
            b0 = a * ((a + 1) + (a - 1) * cw + sa);
            b1 = -2 * a * ((a - 1) + (a + 1) * cw);
            b2 = a * ((a + 1) + (a - 1) * cw - sa);
            a0 = (a + 1) - (a - 1) * cw + sa;
            a1 = 2 * ((a - 1) - (a + 1) * cw);
            a2 = (a + 1) - (a - 1) * cw - sa;
            break;
        case Shape::highPass:
            b0 = (1 + cw) / 2;
            b1 = -(1 + cw);
            b2 = (1 + cw) / 2;
            a0 = 1 + alpha;
            a1 = -2 * cw;
            a2 = 1 - alpha;
            break;
        case Shape::lowPass:
            b0 = (1 - cw) / 2;
            b1 = 1 - cw;
            b2 = (1 - cw) / 2;
            a0 = 1 + alpha;
            a1 = -2 * cw;
            a2 = 1 - alpha;
            break;
    }

    const std::complex<Real> z1 = std::polar ((Real) 1, -2 * pi * (Real) atHz / (Real) rate);
    const auto h = (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
    return (double) (20 * std::log10 (std::abs (h)));
}

struct EqFixture
{
    vornel::test::ParameterFixture params;
    Equaliser eq;
    double rate = 48000.0;

    vornel::test::StageDriver withHighPass { { &eq.highPass(), &eq }, rate };
    vornel::test::StageDriver slotOnly { eq, rate };

    explicit EqFixture (double chainRate = 48000.0) : rate (chainRate)
    {
        eq.bindParameters (params.parameters);
        withHighPass.prepare();
    }

    /** Every band designed from the parameters now: a block of no samples after a raised flag. */
    void design()
    {
        eq.markDirty();
        float none[1] {};
        withHighPass.block (none, none, 0);
    }

    void onlyBand (int band)
    {
        for (int b = 0; b < 8; ++b)
            params.set (juce::String (kPrefixes[(size_t) b]) + "_ON", b == band ? 1.0f : 0.0f);
    }

    void setBand (int band, float freq, float q, float gain)
    {
        const juce::String prefix (kPrefixes[(size_t) band]);
        params.set (prefix + "_FREQ", freq);
        params.set (prefix + "_Q", q);
        params.set (prefix + "_GAIN", gain);
    }

    // High-pass, then the slot, in 512-sample sub-blocks, as the chain runs them.
    void process (std::vector<float>& left, std::vector<float>& right, bool highPass = true)
    {
        (highPass ? withHighPass : slotOnly).run (left, right, 2, 512);
    }
};

} // namespace

TEST (Equaliser, EachBandMatchesTheCookbookAtItsCentre)
{
    struct Case
    {
        int band;
        double rate;
        float freq, q, gain;
        Shape shape;
        double designQ;
    };

    const Case cases[] = {
        { 0, 48000.0, 100.0f, 5.0f, 9.0f, Shape::highPass, 0.707 }, // HP ignores its Q and gain
        { 1, 48000.0, 120.0f, 1.0f, 6.0f, Shape::lowShelf, 1.0 },
        { 1, 44100.0, 300.0f, 0.5f, -9.0f, Shape::lowShelf, 0.5 },
        { 2, 48000.0, 300.0f, 1.0f, 12.0f, Shape::peak, 1.0 },
        { 3, 48000.0, 1000.0f, 4.0f, -10.0f, Shape::peak, 4.0 },
        { 4, 96000.0, 3200.0f, 0.3f, 18.0f, Shape::peak, 0.3 },
        { 5, 48000.0, 6400.0f, 1.0f, 6.0f, Shape::peak, 0.82 }, // boosted Bell 4 narrows
        { 5, 48000.0, 2000.0f, 10.0f, 6.0f, Shape::peak, 1.15 },
        { 5, 44100.0, 9000.0f, 3.0f, -6.0f, Shape::peak, 3.0 },       // cut Bell 4 keeps its Q
        { 6, 48000.0, 10000.0f, 3.0f, 6.0f, Shape::highShelf, 0.62 }, // boosted Lift runs at 0.62
        { 6, 48000.0, 5000.0f, 2.0f, 0.0f, Shape::highShelf, 2.0 },
        { 3, 44100.0, 18000.0f, 2.0f, 6.0f, Shape::peak, 2.0 },
        { 2, 192000.0, 40.0f, 2.0f, 9.0f, Shape::peak, 2.0 },
        { 7, 48000.0, 8000.0f, 3.0f, -12.0f, Shape::lowPass, 0.707 }, // LP ignores its Q and gain
    };

    for (const auto& c : cases)
    {
        EqFixture fx (c.rate);
        fx.onlyBand (c.band);
        fx.setBand (c.band, c.freq, c.q, c.gain);
        fx.design();

        const int numSamples = (int) c.rate;
        auto left = sine (c.freq, c.rate, numSamples, 0.1f, 0.0, Scaling::inFloat);
        auto right = left;
        fx.process (left, right);

        const double measuredDb = 20.0 * std::log10 (toneAmplitude (left, (size_t) numSamples / 2, c.freq, c.rate) / 0.1);
        const double expectedDb = cookbookGainDb (c.shape, c.rate, c.freq, c.designQ, c.gain, c.freq);
        EXPECT_NEAR (measuredDb, expectedDb, 0.05) << "band " << c.band << " at " << c.freq << " Hz, " << c.rate;
        EXPECT_EQ (left, right);
    }
}

TEST (Equaliser, ClampsFrequencyQAndGainAsDesigned)
{
    struct Case
    {
        int band;
        float freq, q, gain;
        double rate;
        float expectedFreq, expectedQ, expectedGain, expectedDesignQ;
    };

    const Case cases[] = {
        { 2, 10.0f, 1.0f, 0.0f, 44100.0, 15.0f, 1.0f, 0.0f, 1.0f },
        { 2, 20000.0f, 1.0f, 0.0f, 44100.0, 20000.0f, 1.0f, 0.0f, 1.0f },
        { 2, 20000.0f, 1.0f, 0.0f, 32000.0, 15200.0f, 1.0f, 0.0f, 1.0f },
        { 2, 30000.0f, 1.0f, 0.0f, 44100.0, 20947.5f, 1.0f, 0.0f, 1.0f },
        { 2, 20000.0f, 1.0f, 0.0f, 88200.0, 20000.0f, 1.0f, 0.0f, 1.0f },
        { 3, 1000.0f, 0.05f, 24.0f, 48000.0, 1000.0f, 0.1f, 18.0f, 0.1f },
        { 3, 1000.0f, 20.0f, -30.0f, 48000.0, 1000.0f, 12.0f, -18.0f, 12.0f },
        { 5, 6400.0f, 10.0f, 3.0f, 48000.0, 6400.0f, 10.0f, 3.0f, 1.15f },
        { 5, 6400.0f, 0.2f, 3.0f, 48000.0, 6400.0f, 0.2f, 3.0f, 0.35f },
        { 5, 6400.0f, 10.0f, 0.0f, 48000.0, 6400.0f, 10.0f, 0.0f, 10.0f },
        { 5, 6400.0f, 10.0f, -3.0f, 48000.0, 6400.0f, 10.0f, -3.0f, 10.0f },
        { 6, 10000.0f, 5.0f, 4.0f, 48000.0, 10000.0f, 5.0f, 4.0f, 0.62f },
        { 6, 10000.0f, 5.0f, 0.0f, 48000.0, 10000.0f, 5.0f, 0.0f, 5.0f },
        { 6, 10000.0f, 5.0f, -6.0f, 48000.0, 10000.0f, 5.0f, 0.0f, 5.0f },
        { 1, 100.0f, 1.0f, -20.0f, 48000.0, 100.0f, 1.0f, -18.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto d = Equaliser::clampBand (c.band, c.freq, c.q, c.gain, Equaliser::frequencyCeiling (c.rate));
        EXPECT_FLOAT_EQ (d.frequency, c.expectedFreq) << c.band << " " << c.freq << " @" << c.rate;
        EXPECT_FLOAT_EQ (d.q, c.expectedQ);
        EXPECT_FLOAT_EQ (d.gain, c.expectedGain);
        EXPECT_FLOAT_EQ (Equaliser::designQ (c.band, d.q, d.gain), c.expectedDesignQ) << c.band << " q " << c.q;
    }

    EXPECT_FLOAT_EQ (Equaliser::frequencyCeiling (44100.0), 20947.5f);
    EXPECT_FLOAT_EQ (Equaliser::frequencyCeiling (32000.0), 15200.0f);
}

TEST (Equaliser, DesignTakesTheClampedParameterValues)
{
    EqFixture fx (32000.0);
    fx.setBand (6, 18000.0f, 3.0f, 6.0f);
    fx.setBand (5, 6400.0f, 10.0f, 6.0f);
    fx.setBand (0, 20000.0f, 1.0f, 0.0f);

    // A switch is read per block and designs nothing; a band's frequency designs at the next block.
    auto left = std::vector<float> (64, 0.0f), right = left;
    fx.eq.parameterChanged ("HS_ON");
    fx.process (left, right);
    EXPECT_NE (StageTestAccess::currentFrequency (fx.eq, 6), 15200.0f);

    fx.eq.parameterChanged ("HS_FREQ");
    fx.process (left, right);
    EXPECT_FLOAT_EQ (StageTestAccess::currentFrequency (fx.eq, 6), 15200.0f);
    EXPECT_FLOAT_EQ (StageTestAccess::currentQ (fx.eq, 5), 10.0f);
    EXPECT_FLOAT_EQ (StageTestAccess::currentGain (fx.eq, 6), 6.0f);
    EXPECT_FLOAT_EQ (StageTestAccess::currentFrequency (fx.eq, 0), 15200.0f);
}

TEST (Equaliser, SlopeAndPassBandQAndGainChangeNothing)
{
    const auto input = noise (24000, 7);

    auto render = [&] (bool changed) {
        EqFixture fx;
        for (int b = 0; b < 8; ++b)
            fx.params.set (juce::String (kPrefixes[(size_t) b]) + "_ON", 1.0f);
        fx.setBand (2, 500.0f, 2.0f, 6.0f);
        fx.params.set ("HP_FREQ", 80.0f);
        fx.params.set ("LP_FREQ", 9000.0f);
        if (changed)
        {
            fx.params.set ("HP_SLOPE", 2.0f);
            fx.params.set ("LP_SLOPE", 1.0f);
            fx.params.set ("HP_Q", 6.0f);
            fx.params.set ("HP_GAIN", 12.0f);
            fx.params.set ("LP_Q", 0.2f);
            fx.params.set ("LP_GAIN", -9.0f);
        }
        fx.design();
        auto left = input, right = input;
        fx.process (left, right);
        return left;
    };

    const auto reference = render (false);
    EXPECT_NE (reference, input);
    EXPECT_EQ (render (true), reference);
}

TEST (Equaliser, PassesBitForBitWithEveryBandOff)
{
    EqFixture fx;
    fx.onlyBand (-1);
    fx.setBand (2, 500.0f, 2.0f, 12.0f);
    fx.design();

    const auto input = noise (4096, 3);
    auto left = input, right = input;
    fx.process (left, right);
    EXPECT_EQ (left, input);
    EXPECT_EQ (right, input);
}

TEST (Equaliser, HighPassRunsOnlyWhenSwitchedOnAndOutsideTheSlot)
{
    EqFixture fx;
    fx.onlyBand (0);
    fx.params.set ("HP_FREQ", 1000.0f);
    fx.design();

    // The slot alone leaves the signal alone: the high-pass is not one of its bands.
    const auto input = sine (100.0, fx.rate, 9600, 0.5f);
    auto left = input, right = input;
    fx.process (left, right, false);
    EXPECT_EQ (left, input);

    fx.process (left, right, true);
    EXPECT_LT (toneAmplitude (left, 4800, 100.0, fx.rate), 0.5 * 0.02);

    fx.params.set ("HP_ON", 0.0f);
    left = input;
    right = input;
    fx.process (left, right, true);
    EXPECT_EQ (left, input);
}

TEST (Equaliser, SwitchedOffBandKeepsItsState)
{
    EqFixture fx;
    fx.onlyBand (2);
    fx.setBand (2, 300.0f, 1.0f, 12.0f);
    fx.design();

    auto left = noise (512, 11), right = left;
    fx.process (left, right);

    // Off, it passes untouched; on again, it continues from where it stopped (not from zero).
    fx.params.set ("B1_ON", 0.0f);
    auto silenceLeft = std::vector<float> (512, 0.0f), silenceRight = silenceLeft;
    fx.process (silenceLeft, silenceRight);
    EXPECT_EQ (silenceLeft, std::vector<float> (512, 0.0f));

    fx.params.set ("B1_ON", 1.0f);
    fx.process (silenceLeft, silenceRight);
    EXPECT_NE (silenceLeft[0], 0.0f);
}

TEST (Equaliser, ListenBlendReplacesTheSlotOutputWithTheProbe)
{
    EqFixture fx;
    fx.onlyBand (-1);
    fx.design();

    const int numSamples = 24000;
    auto left = sine (1000.0, fx.rate, numSamples, 0.1f, 0.0, Scaling::inFloat);
    auto right = left;
    fx.slotOnly.context.listenOn = true;
    fx.slotOnly.context.listenFrequency = StageTestAccess::rawFrequency (fx.eq, 3);
    fx.process (left, right, false);

    // B2 sits at 1000 Hz by default: fully faded in, the slot plays the probe at +12 dB.
    EXPECT_NEAR (20.0 * std::log10 (toneAmplitude (left, 12000, 1000.0, fx.rate) / 0.1), 12.0, 0.05);
    EXPECT_FLOAT_EQ (StageTestAccess::rawFrequency (fx.eq, 42), StageTestAccess::rawFrequency (fx.eq, 7));
}

TEST (Equaliser, EveryBandStaysStableAtEveryChainRate)
{
    // From 8 kHz to 192 kHz at 4x: bands at the top meet the Nyquist ceiling, bands at 20 Hz
    // put their poles within 1e-7 of the unit circle at 384 and 768 kHz.
    for (const double rate : { 8000.0, 22050.0, 44100.0, 192000.0, 384000.0, 768000.0 })
        for (int band = 0; band < 8; ++band)
            for (const float freq : { 20.0f, 20000.0f })
                for (const float q : { 0.1f, 0.707f, 10.0f })
                    for (const float gain : { -18.0f, 18.0f })
                    {
                        EqFixture fx (rate);
                        fx.onlyBand (band);
                        fx.setBand (band, freq, q, gain);
                        fx.design();

                        auto left = noise ((int) (rate / 2), 5, 0.25f), right = left;
                        fx.process (left, right);
                        float peak = 0.0f;
                        for (size_t i = left.size() / 2; i < left.size(); ++i)
                            peak = std::isfinite (left[i]) ? std::max (peak, std::abs (left[i])) : INFINITY;
                        // A Q-10 shelf resonates far above its gain; a runaway filter reaches inf.
                        ASSERT_LT (peak, 50.0f) << kPrefixes[(size_t) band] << " " << freq << " Hz Q " << q << " " << gain << " dB at " << rate;
                    }
}

TEST (Equaliser, ProcessesAndDesignsWithoutAllocating)
{
    EqFixture fx;
    for (int b = 0; b < 8; ++b)
        fx.params.set (juce::String (kPrefixes[(size_t) b]) + "_ON", 1.0f);

    auto left = noise (2048, 1), right = left;
    float* channels[] = { left.data(), right.data() };

    vornel::test::AllocationCounter counter;
    fx.withHighPass.changeOversampling (1);
    for (const auto listen : { true, false })
    {
        fx.withHighPass.context.listenOn = listen;
        fx.withHighPass.block (channels[0], channels[1], 2048);
    }
    fx.eq.reset();
    EXPECT_EQ (counter.count(), 0);
}

TEST (Equaliser, LowBandsAtHighChainRatesAddNoRoundingNoise)
{
    // A 30 Hz high-pass and a -6 dB low shelf at 100 Hz at a 192 kHz chain rate: poles within a
    // few thousandths of 1, where float arithmetic alone put its rounding noise into the output
    // (-73 dB RMS here). Against the same designs run in long double the residual must stay below
    // -120 dB (double arithmetic gives about -158 dB).
    EqFixture fx (192000.0);
    fx.onlyBand (1);
    fx.params.set ("HP_ON", 1.0f);
    fx.params.set ("HP_FREQ", 30.0f);
    fx.setBand (1, 100.0f, 0.7f, -6.0f);
    fx.design();

    const auto input = noise (96000, 21, 0.6f);
    auto left = input, right = input;
    fx.process (left, right);

    struct Reference
    {
        std::array<double, 6> c;
        long double s0 = 0, s1 = 0;
        long double run (long double x)
        {
            const long double y = c[0] * x + s0;
            s0 = c[1] * x - c[4] * y + s1;
            s1 = c[2] * x - c[5] * y;
            return y;
        }
    };
    Reference highPass { BiquadDesign::highPass<double> (fx.rate, StageTestAccess::currentFrequency (fx.eq, 0), 0.707) };
    const auto gain = StageTestAccess::currentGain (fx.eq, 1);
    Reference shelf { BiquadDesign::lowShelf<double> (fx.rate, StageTestAccess::currentFrequency (fx.eq, 1), Equaliser::designQ (1, StageTestAccess::currentQ (fx.eq, 1), gain),
                                                      std::pow (10.0, static_cast<double> (gain) / 20.0)) };

    double error = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto expected = shelf.run (highPass.run (input[i]));
        error += (double) ((left[i] - expected) * (left[i] - expected));
    }
    EXPECT_LT (10.0 * std::log10 (error / (double) input.size()), -120.0);
    EXPECT_EQ (left, right);
}

TEST (Equaliser, EveryBandMatchesItsDoubleDesignAtEveryHostRateAndOversampling)
{
    // The band's impulse response through the equaliser, evaluated from 20 Hz to the top of the
    // host's band (the oversampler's own filters begin there), against the cookbook in long double.
    // Float coefficients cannot hold a 20 Hz, Q 10 pole pair at these chain rates: the -18 dB cut
    // was 12.6 dB deep at 44.1 kHz and 2x, 5.4 dB at 4x with its deepest point at 21.5 Hz.
    struct Case
    {
        double hostRate;
        int oversampling;
        int band;
        float freq, q, gain;
    };

    std::vector<Case> cases;
    for (double hostRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int oversampling = 0; oversampling <= 2; ++oversampling)
            cases.push_back ({ hostRate, oversampling, 2, 20.0f, 10.0f, -18.0f });
    const Case more[] = {
        { 44100.0, 2, 2, 20.0f, 10.0f, 18.0f },
        { 96000.0, 1, 3, 20.0f, 10.0f, 18.0f },
        { 44100.0, 2, 0, 40.0f, 0.7f, 0.0f },
        { 192000.0, 2, 0, 40.0f, 0.7f, 0.0f },
        { 22050.0, 0, 0, 20.0f, 0.7f, 0.0f },
        { 192000.0, 2, 0, 20.0f, 0.7f, 0.0f },
        { 44100.0, 2, 1, 40.0f, 0.7f, 6.0f },
        { 192000.0, 2, 1, 20.0f, 0.7f, -18.0f },
        { 96000.0, 1, 1, 60.0f, 2.0f, 12.0f },
        { 192000.0, 2, 4, 100.0f, 2.0f, -12.0f },
        { 192000.0, 2, 5, 200.0f, 10.0f, -18.0f },
        { 48000.0, 2, 5, 30.0f, 10.0f, 9.0f },
        { 192000.0, 2, 6, 12000.0f, 0.7f, 6.0f },
        { 22050.0, 0, 6, 8000.0f, 0.7f, 6.0f },
        { 192000.0, 2, 6, 30.0f, 0.7f, 0.0f },
        { 192000.0, 2, 7, 100.0f, 0.7f, 0.0f },
        { 192000.0, 2, 7, 15000.0f, 0.7f, 0.0f },
        { 44100.0, 1, 3, 20.0f, 0.1f, -18.0f },
    };
    cases.insert (cases.end(), std::begin (more), std::end (more));

    const Shape shapes[] { Shape::highPass, Shape::lowShelf, Shape::peak, Shape::peak, Shape::peak, Shape::peak,
                           Shape::highShelf, Shape::lowPass };

    for (const auto& c : cases)
    {
        const double chainRate = c.hostRate * (1 << c.oversampling);
        EqFixture fx (chainRate);
        fx.onlyBand (c.band);
        fx.setBand (c.band, c.freq, c.q, c.gain);
        fx.design();
        // The parameters as the band holds them (ranges and steps applied).
        ASSERT_EQ (StageTestAccess::currentFrequency (fx.eq, c.band), c.freq);
        ASSERT_EQ (StageTestAccess::currentGain (fx.eq, c.band), c.band == 0 || c.band == 7 ? StageTestAccess::currentGain (fx.eq, c.band) : c.gain);
        const auto designQ = (c.band == 0 || c.band == 7) ? 0.707
                                                          : (double) Equaliser::designQ (c.band, StageTestAccess::currentQ (fx.eq, c.band), c.gain);
        const auto shape = shapes[c.band];

        // Sixteen time constants of the slowest pole (0.45 s for a 20 Hz, Q 10 boost of 18 dB, 0.22 s
        // for a 20 Hz, Q 0.1 cut). The impulse is loud so the ringing stays far above the level at
        // which the sections snap their state to zero at the end of a block (as JUCE's filters do).
        const double poleQ = designQ * (shape == Shape::peak ? std::pow (10.0, c.gain / 40.0) : 1.0);
        const double ringing = std::max (2.0 * poleQ, 1.0 / poleQ) / (juce::MathConstants<double>::twoPi * c.freq);
        constexpr float impulse = 10000.0f;
        std::vector<float> left ((size_t) (std::max (0.5, 16.0 * ringing) * chainRate)), right;
        left[0] = impulse;
        right = left;
        fx.process (left, right);

        // The response at one frequency: the impulse response's transform, summed in long double
        // with the phasor rebuilt every 4096 samples.
        const auto measuredDb = [&] (double hz) {
            const double w = juce::MathConstants<double>::twoPi * hz / chainRate;
            std::complex<long double> sum = 0;
            std::complex<double> z = 1.0, step = std::polar (1.0, -w);
            for (size_t i = 0; i < left.size(); ++i)
            {
                if (i % 4096 == 0)
                    z = std::polar (1.0, -w * (double) i);
                sum += std::complex<long double> ((long double) left[i] * z.real(), (long double) left[i] * z.imag());
                z *= step;
            }
            return 20.0 * std::log10 ((double) std::abs (sum) / impulse);
        };

        const auto label = testing::Message() << "band " << c.band << ", " << c.freq << " Hz, Q " << c.q << ", " << c.gain
                                              << " dB at " << c.hostRate << " Hz and " << (1 << c.oversampling) << "x";
        SCOPED_TRACE (label);

        const double top = 0.4 * c.hostRate;
        double worst = 0.0, worstAt = 0.0;
        for (double hz = 20.0; hz <= top; hz *= 1.25)
        {
            const auto error = measuredDb (hz) - cookbookGainDb (shape, chainRate, c.freq, designQ, c.gain, hz);
            if (std::abs (error) > std::abs (worst))
                worst = error, worstAt = hz;
        }
        EXPECT_NEAR (worst, 0.0, 0.1) << "worst at " << worstAt << " Hz";

        const auto atCentre = measuredDb (c.freq);
        EXPECT_NEAR (atCentre, cookbookGainDb (shape, chainRate, c.freq, designQ, c.gain, c.freq), 0.1);

        if (shape == Shape::peak && c.gain != 0.0f && c.q >= 1.0f)
        {
            // The extreme of the bell, found by golden-section search on a log scale within half
            // an octave, lies on the set frequency (a wide bell is too flat to place it closely).
            const auto sign = c.gain < 0.0f ? 1.0 : -1.0;
            double lo = std::log (c.freq / std::sqrt (2.0)), hi = std::log (c.freq * std::sqrt (2.0));
            const double ratio = 0.5 * (std::sqrt (5.0) - 1.0);
            double m1 = hi - ratio * (hi - lo), m2 = lo + ratio * (hi - lo);
            double v1 = sign * measuredDb (std::exp (m1)), v2 = sign * measuredDb (std::exp (m2));
            for (int k = 0; k < 30; ++k)
            {
                if (v1 < v2)
                {
                    hi = m2, m2 = m1, v2 = v1;
                    m1 = hi - ratio * (hi - lo), v1 = sign * measuredDb (std::exp (m1));
                }
                else
                {
                    lo = m1, m1 = m2, v1 = v2;
                    m2 = lo + ratio * (hi - lo), v2 = sign * measuredDb (std::exp (m2));
                }
            }
            const double extreme = std::exp (0.5 * (lo + hi));
            EXPECT_NEAR (extreme / c.freq, 1.0, 0.005) << "extreme at " << extreme << " Hz";
            std::cout << label << ": " << atCentre << " dB at the set frequency, extreme at " << extreme << " Hz\n";
        }
    }
}
