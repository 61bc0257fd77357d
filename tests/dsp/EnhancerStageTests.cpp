/*
 * Tests the enhancer's air and widen paths, driven through a fixture that writes the two switch
 * parameters straight into their atomics before each run. The stage analyses the signal in
 * 960-sample windows at 48 kHz, from which it derives an inter-channel correlation and an air
 * amount that falls as the signal gets brighter. Further tests check that identical channels stay
 * identical, that widen raises side energy, that mono or switched-off runs pass the input through,
 * that a window in progress keeps the last completed window's amounts, and that the output stays
 * finite across chain rates.
 */
#include "dsp/EnhancerStage.h"

#include "support/ParameterFixture.h"
#include "support/Signals.h"
#include "support/StageDriver.h"
#include "support/StageTestAccess.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vornel::test::negated;
using vornel::test::noise;
using vornel::test::sine;

struct EnhancerFixture
{
    vornel::test::ParameterFixture params;
    EnhancerStage enhancer;
    vornel::test::StageDriver driver;
    bool air, widen;
    // The atomics are looked up once, so each process call can write the switches directly.
    std::atomic<float>* airValue = params.apvts.getRawParameterValue (vornel::ids::magicAir);
    std::atomic<float>* widenValue = params.apvts.getRawParameterValue (vornel::ids::magicWiden);

    // The driver is prepared at the given rate in the constructor. The air and widen flags take
    // effect at the next process call.
    EnhancerFixture (bool airOn, bool widenOn, double rate = 48000.0) : driver (enhancer, rate), air (airOn), widen (widenOn)
    {
        enhancer.bindParameters (params.parameters);
        driver.prepare();
    }

    void process (std::vector<float>& left, std::vector<float>& right, int numChannels, int subBlock = 512)
    {
        // Straight into the store, as the tests switch between runs without allocating.
        airValue->store (air ? 1.0f : 0.0f);
        widenValue->store (widen ? 1.0f : 0.0f);
        driver.run (left, right, numChannels, subBlock);
    }
};
} // namespace

TEST (EnhancerStage, CorrelationFollowsTheChannelRelationship)
{
    // 960 samples is exactly one analysis window, as asserted below.
    const auto left = noise (960, 1);

    struct Case
    {
        const char* name;
        std::vector<float> right;
        float expected, tolerance;
    };
    const Case cases[] = {
        { "identical", left, 1.0f, 1e-6f },
        { "opposite", negated (left), -1.0f, 1e-6f },
        { "independent", noise (960, 2), 0.0f, 0.1f },
    };

    for (const auto& c : cases)
    {
        // Only the air is on: the correlation is measured all the same.
        EnhancerFixture fx (true, false);
        ASSERT_EQ (StageTestAccess::analysisWindow (fx.enhancer), 960);
        auto l = left, r = c.right;
        // One 960-sample call fills exactly one window.
        fx.process (l, r, 2, 960);
        EXPECT_NEAR (StageTestAccess::widthCorrelation (fx.enhancer), c.expected, c.tolerance) << c.name;
    }
}

TEST (EnhancerStage, AirAmountFollowsBrightness)
{
    struct Case
    {
        const char* name;
        std::vector<float> signal;
        float expected, tolerance;
    };
    const Case cases[] = {
        // One period per 960-sample window: first differences are 2 sin(pi f / R) of the level.
        { "low sine", sine (50.0, 48000.0, 1920, 0.5f), 1.0f - (float) (3.8 * 2.0 * std::sin (juce::MathConstants<double>::pi * 50.0 / 48000.0)), 1e-4f },
        { "white noise", noise (1920, 5), 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        EnhancerFixture fx (true, false);
        auto l = c.signal, r = c.signal;
        fx.process (l, r, 2, 960);
        EXPECT_NEAR (StageTestAccess::airAmount (fx.enhancer), c.expected, c.tolerance) << c.name;
    }
}

TEST (EnhancerStage, IdenticalChannelsStayIdentical)
{
    EnhancerFixture fx (true, true);
    const auto input = noise (3 * 960 + 17, 3);
    auto left = input, right = input;
    // With 2897 samples and 333-sample calls, window boundaries fall inside calls and a partial
    // window is left over.
    fx.process (left, right, 2, 333);

    // Air alone must not separate the channels, since the correlation stays at 1.
    EXPECT_NEAR (StageTestAccess::widthCorrelation (fx.enhancer), 1.0f, 1e-6f);
    EXPECT_NE (left, input) << "the air acts";
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ (left[i], right[i]) << i;
}

TEST (EnhancerStage, WidenMovesTheSideOfAStereoSignal)
{
    EnhancerFixture fx (false, true);
    auto left = noise (9600, 7), right = noise (9600, 8);
    const auto inputLeft = left, inputRight = right;
    fx.process (left, right, 2);

    double sideIn = 0.0, sideOut = 0.0;
    // Only the second half is summed, after the widener has had 4800 samples to settle.
    for (size_t i = 4800; i < left.size(); ++i)
    {
        sideIn += std::pow ((inputLeft[i] - inputRight[i]) * 0.5, 2.0);
        sideOut += std::pow ((left[i] - right[i]) * 0.5, 2.0);
    }
    EXPECT_GT (sideOut, sideIn);
}

TEST (EnhancerStage, MonoWithWideOnlyPassesUnchanged)
{
    EnhancerFixture fx (false, true);
    const auto input = noise (3000, 4);
    auto left = input, unused = std::vector<float> (3000, 0.0f);
    fx.process (left, unused, 1, 700);
    EXPECT_EQ (left, input);
    // With one channel, the correlation keeps its value of 1.
    EXPECT_EQ (StageTestAccess::widthCorrelation (fx.enhancer), 1.0f);
}

TEST (EnhancerStage, BothSwitchesOffLeaveEverythingStill)
{
    EnhancerFixture fx (false, false);
    const auto input = noise (3000, 4);
    auto left = input, right = input;
    fx.process (left, right, 2);
    EXPECT_EQ (left, input);
    // With both switches off, no samples are counted toward a window.
    EXPECT_EQ (StageTestAccess::windowCount (fx.enhancer), 0);
    // The air amount keeps 0.5 because no window is analysed.
    EXPECT_EQ (StageTestAccess::airAmount (fx.enhancer), 0.5f);
}

TEST (EnhancerStage, SwitchOnMidWindowUsesThePreviousWindowsAmounts)
{
    EnhancerFixture fx (true, false);
    // A cosine: its first sample is not silence, so the window opens on it.
    auto left = sine (50.0, 48000.0, 960, 0.5f, std::numbers::pi / 2.0), right = left;
    fx.process (left, right, 2, 960);
    const float airAfterFirstWindow = StageTestAccess::airAmount (fx.enhancer);

    fx.air = false;
    fx.widen = true;
    auto noiseLeft = noise (500, 9), noiseRight = noise (500, 10);
    fx.process (noiseLeft, noiseRight, 2, 500);
    // After the switch, the 500 samples of a window in progress do not change the air amount from
    // the first window.
    EXPECT_EQ (StageTestAccess::airAmount (fx.enhancer), airAfterFirstWindow);
    // The count shows the new window is being filled with widen alone on.
    EXPECT_EQ (StageTestAccess::windowCount (fx.enhancer), 500);
}

TEST (EnhancerStage, StaysFiniteAndStableAtLowAndHighChainRates)
{
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 96000.0, 384000.0 })
    {
        EnhancerFixture fx (true, true, rate);
        // Two seconds of independent noise per channel at each rate.
        auto left = noise ((int) rate * 2, 11), right = noise ((int) rate * 2, 12);
        fx.process (left, right, 2, 1024);
        double tail = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << rate;
            if (i > left.size() / 2)
                tail = std::max (tail, (double) std::abs (left[i]));
        }
        // The peak over the second half must stay under 8, which bounds any buildup the filters
        // could cause.
        EXPECT_LT (tail, 8.0) << rate;
    }
}
