#include "dsp/DcBlocker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Steady-state gain in dB of a filter for a sine at `frequency`, measured after the transient.
double measuredGainDb (juce::dsp::IIR::Filter<float>& filter, double rate, double frequency)
{
    filter.reset();
    const auto settle = static_cast<int> (rate * 2.0); // 5 Hz blocker: let it settle for 2 s
    const auto measure = static_cast<int> (rate * 1.0);
    double inPower = 0.0, outPower = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const auto x = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
        const auto y = filter.processSample (x);
        if (i >= settle)
        {
            inPower += double (x) * x;
            outPower += double (y) * y;
        }
    }
    return 10.0 * std::log10 (outPower / inPower);
}

// Bilinear first-order high-pass prewarped at 5 Hz: |H| = t / sqrt (t^2 + K^2), t = tan (pi f / R).
double expectedGainDb (double rate, double frequency)
{
    const auto k = std::tan (juce::MathConstants<double>::pi * 5.0 / rate);
    const auto t = std::tan (juce::MathConstants<double>::pi * frequency / rate);
    return 20.0 * std::log10 (t / std::sqrt (t * t + k * k));
}
} // namespace

TEST (DcBlocker, GainFollowsTheFiveHertzHighPassAtEveryChainRate)
{
    struct Case
    {
        double rate, frequency;
    };
    const Case cases[] { { 22050.0, 5.0 }, { 44100.0, 5.0 }, { 44100.0, 20.0 }, { 44100.0, 1000.0 }, { 96000.0, 5.0 }, { 384000.0, 5.0 }, { 384000.0, 50.0 } };

    for (const auto& c : cases)
    {
        juce::dsp::IIR::Filter<float> filter;
        DcBlocker::design (c.rate, filter);
        EXPECT_NEAR (measuredGainDb (filter, c.rate, c.frequency), expectedGainDb (c.rate, c.frequency), 0.02)
            << "rate " << c.rate << " frequency " << c.frequency;
    }
    EXPECT_NEAR (expectedGainDb (44100.0, 5.0), -3.0103, 1e-3);
}

TEST (DcBlocker, RemovesDcAndPassesHalfTheRateUnchanged)
{
    juce::dsp::IIR::Filter<float> filter;
    DcBlocker::design (48000.0, filter);
    float y = 1.0f;
    for (int i = 0; i < 48000 * 10; ++i)
        y = filter.processSample (0.5f);
    // Float rounding near the pole at 1 leaves a residue far below audibility (about -90 dB).
    EXPECT_NEAR (y, 0.0f, 1e-4f);

    filter.reset();
    float alternating = 0.0f;
    for (int i = 0; i < 4800; ++i)
        alternating = filter.processSample (i % 2 == 0 ? 1.0f : -1.0f);
    EXPECT_NEAR (std::abs (alternating), 1.0f, 1e-4f);
}

TEST (DcBlocker, DesignKeepsOrderAndStateAndSurvivesImpossibleRates)
{
    juce::dsp::IIR::Filter<float> a, b;
    DcBlocker::design (44100.0, a, b);
    ASSERT_EQ (a.coefficients->getFilterOrder(), 1u);
    ASSERT_EQ (b.coefficients->getFilterOrder(), 1u);

    // Redesigning mid-stream keeps the state: the output continues instead of restarting.
    for (int i = 0; i < 100; ++i)
        a.processSample (1.0f);
    const auto before = a.processSample (1.0f);
    DcBlocker::design (44100.0, a);
    EXPECT_NEAR (a.processSample (1.0f), before, 1e-3f);

    for (const auto rate : { 0.0, -48000.0, std::nan ("") })
        for (const auto c : DcBlocker::coefficientsFor (rate))
            EXPECT_TRUE (std::isfinite (c)) << "rate " << rate;
}
