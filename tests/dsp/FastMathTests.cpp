/*
 * Checks the float approximations in vornel::fastmath against the matching double functions of the
 * standard library. The input builders fill a vector of floats, measure() runs one fast function
 * and its reference over them and keeps the worst relative and absolute errors plus any overflow
 * or non-finite disagreement, and accuracyCases() pairs each function with its reference, inputs
 * and bounds. Further tests pin exact results at special points, check that tanh and atan are odd,
 * monotonic and bounded, and require the four-lane tanh and atan to return the same bits as the
 * one-float versions.
 */
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr auto inf = std::numeric_limits<float>::infinity();
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr double pi = 3.14159265358979323846;

// Every `stride`-th float between two non-negative floats, both signs if asked: covers every
// binade from the subnormals up, densely enough to find a bad corner of a polynomial.
void addStridedFloats (std::vector<float>& out, float from, float to, std::uint32_t stride, bool bothSigns)
{
    // For non-negative floats the bit patterns rise with the value, so stepping the integer walks
    // the floats in order. From 0 to 1.0f at stride 401 this gives about 2.66 million values. The
    // end value is included only when the bit distance is a multiple of the stride.
    const auto last = std::bit_cast<std::uint32_t> (to);
    for (auto bits = std::bit_cast<std::uint32_t> (from); bits <= last; bits += stride)
    {
        // Starting at 0.0f adds +0 and, with bothSigns, also -0.
        const auto x = std::bit_cast<float> (bits);
        out.push_back (x);
        if (bothSigns)
            out.push_back (-x);
    }
}

// Gives points + 1 values in geometric steps, with both ends included. For 1 to 1e6 over 2^18
// points, each value is about 1.0000527 times the one before. The ratio to / from needs a nonzero
// from.
void addLogGrid (std::vector<float>& out, double from, double to, int points, bool bothSigns)
{
    for (int i = 0; i <= points; ++i)
    {
        const auto x = static_cast<float> (from * std::pow (to / from, double (i) / points));
        out.push_back (x);
        if (bothSigns)
            out.push_back (-x);
    }
}

// Gives points + 1 evenly spaced values, worked out in double and then rounded to float. For -110
// to 95 over 2^20 points, the step is about 1.96e-4.
void addLinearGrid (std::vector<float>& out, double from, double to, int points)
{
    for (int i = 0; i <= points; ++i)
        out.push_back (static_cast<float> (from + (to - from) * i / points));
}

// Holds the largest error of each kind and the input where it happened. wrongSpecials counts
// inputs where the overflow or non-finite result disagrees.
struct WorstError
{
    double relative = 0.0, absolute = 0.0;
    float relativeAt = 0.0f, absoluteAt = 0.0f;
    int wrongSpecials = 0;
    float firstWrongSpecialAt = 0.0f;
};

// Compares against the double-precision function. Relative error counts where the true value is
// above 1e-30 in magnitude; where it rounds to infinity in float the fast one must be infinite.
WorstError measure (const std::function<float (float)>& fast, const std::function<double (double)>& reference,
                    const std::vector<float>& inputs)
{
    WorstError worst;
    for (const auto x : inputs)
    {
        const auto expected = reference (x);
        const auto got = static_cast<double> (fast (x));
        // Taken when the true value overflows float or when the fast result is infinite or NaN.
        // The two are then compared as floats, so equal infinities pass, and a NaN never compares
        // equal and is always counted.
        if (std::isinf (static_cast<float> (expected)) || ! std::isfinite (got))
        {
            // The post-increment sees 0 only on the first mismatch, so only that input is
            // recorded.
            if (static_cast<float> (expected) != static_cast<float> (got) && worst.wrongSpecials++ == 0)
                worst.firstWrongSpecialAt = x;
            // Skipping here keeps infinities out of the numeric worst errors.
            continue;
        }
        const auto absolute = std::abs (got - expected);
        if (absolute > worst.absolute)
        {
            worst.absolute = absolute;
            worst.absoluteAt = x;
        }
        // Below 1e-30, for example exp(-110), which underflows to zero in float, only the absolute
        // error is measured.
        if (std::abs (expected) > 1e-30 && absolute / std::abs (expected) > worst.relative)
        {
            worst.relative = absolute / std::abs (expected);
            worst.relativeAt = x;
        }
    }
    return worst;
}

struct AccuracyCase
{
    std::string name;
    std::function<float (float)> fast;
    std::function<double (double)> reference;
    std::function<void (std::vector<float>&)> inputs;
    double relativeBound, absoluteBound;
};

const std::vector<AccuracyCase>& accuracyCases()
{
    // An infinite bound turns off the absolute check for a case, because a finite error always
    // passes EXPECT_LT against it.
    constexpr auto noAbsoluteBound = std::numeric_limits<double>::infinity();
    // all of [-1, 1] stepped through the bit patterns, then a log grid out to 1e6
    const auto unitRangeAndBeyond = [] (std::vector<float>& in) {
        addStridedFloats (in, 0.0f, 1.0f, 401, true);
        addLogGrid (in, 1.0, 1.0e6, 1 << 18, true);
    };
    // Each range reaches past float overflow and below the smallest subnormal. For example exp(95)
    // is above the float maximum and exp(-110) is below the smallest subnormal, so both saturation
    // paths get tested.
    const auto exponentRange = [] (float from, float to) {
        return [from, to] (std::vector<float>& in) {
            addStridedFloats (in, 0.0f, 1.0f, 401, true);
            addLinearGrid (in, from, to, 1 << 20);
        };
    };
    // every positive float, denser around 1 where the logarithm goes through zero
    const auto positiveFloats = [] (std::vector<float>& in) {
        // Every 863rd positive finite float from the smallest subnormal to the maximum, then every
        // 29th float in [0.5, 2].
        addStridedFloats (in, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), 863, false);
        addStridedFloats (in, 0.5f, 2.0f, 29, false);
    };

    // Static, so the table is built once and handed out by reference.
    static const std::vector<AccuracyCase> cases {
        { "tanh", [] (float x) { return vornel::fastmath::tanh (x); }, [] (double x) { return std::tanh (x); },
          unitRangeAndBeyond, 5e-7, noAbsoluteBound },
        { "atan", [] (float x) { return vornel::fastmath::atan (x); }, [] (double x) { return std::atan (x); },
          unitRangeAndBeyond, 5e-7, 2e-7 },
        { "exp", [] (float x) { return vornel::fastmath::exp (x); }, [] (double x) { return std::exp (x); },
          exponentRange (-110.0f, 95.0f), 5e-7, noAbsoluteBound },
        { "exp2", [] (float x) { return vornel::fastmath::exp2 (x); }, [] (double x) { return std::exp2 (x); },
          exponentRange (-160.0f, 135.0f), 5e-7, noAbsoluteBound },
        { "dbToGain", [] (float x) { return vornel::fastmath::dbToGain (x); },
          [] (double x) { return std::pow (10.0, x / 20.0); }, exponentRange (-1100.0f, 1100.0f), 5e-7,
          noAbsoluteBound },
        { "log2", [] (float x) { return vornel::fastmath::log2 (x); }, [] (double x) { return std::log2 (x); },
          positiveFloats, 5e-7, noAbsoluteBound },
        { "log10", [] (float x) { return vornel::fastmath::log10 (x); }, [] (double x) { return std::log10 (x); },
          positiveFloats, 5e-7, noAbsoluteBound },
        { "gainToDb", [] (float x) { return vornel::fastmath::gainToDb (x); },
          [] (double x) { return 20.0 * std::log10 (x); }, positiveFloats, 5e-7, noAbsoluteBound },
    };
    return cases;
}

TEST (FastMath, EveryFunctionStaysWithinItsErrorBoundAcrossItsRange)
{
    for (const auto& c : accuracyCases())
    {
        std::vector<float> inputs;
        c.inputs (inputs);
        const auto worst = measure (c.fast, c.reference, inputs);

        std::cout << c.name << ": worst relative error " << worst.relative << " at " << worst.relativeAt;
        // Only atan has a finite absolute bound, so only its absolute error is printed.
        if (std::isfinite (c.absoluteBound))
            std::cout << ", worst absolute error " << worst.absolute << " at " << worst.absoluteAt;
        std::cout << " (" << inputs.size() << " points)\n";
        EXPECT_LT (worst.relative, c.relativeBound) << c.name << " at " << worst.relativeAt;
        EXPECT_LT (worst.absolute, c.absoluteBound) << c.name << " at " << worst.absoluteAt;
        EXPECT_EQ (worst.wrongSpecials, 0) << c.name << ": overflow or non-finite result disagrees, first at "
                                           << worst.firstWrongSpecialAt;
    }
}

TEST (FastMath, SpecialValuesAndExactPoints)
{
    namespace fm = vornel::fastmath;
    // pi / 2 rounded to float, which is the exact value atan(±inf) has to return.
    const auto halfPi = static_cast<float> (pi / 2.0);
    struct Case
    {
        const char* what;
        float got, expected;
    };
    // EXPECT_EQ on floats needs exact equality, so each of these values must come out exact and
    // not just close.
    const Case cases[] {
        // the waveshapers must pass silence and tiny signals untouched and saturate exactly
        { "tanh(+0)", fm::tanh (0.0f), 0.0f },
        { "tanh(1e-20)", fm::tanh (1.0e-20f), 1.0e-20f },
        { "tanh(-1e-5)", fm::tanh (-1.0e-5f), -1.0e-5f },
        { "tanh(20)", fm::tanh (20.0f), 1.0f },
        { "tanh(-1e30)", fm::tanh (-1.0e30f), -1.0f },
        { "tanh(inf)", fm::tanh (inf), 1.0f },
        { "tanh(-inf)", fm::tanh (-inf), -1.0f },
        { "atan(1e-20)", fm::atan (1.0e-20f), 1.0e-20f },
        { "atan(inf)", fm::atan (inf), halfPi },
        { "atan(-inf)", fm::atan (-inf), -halfPi },
        { "atan(1)", fm::atan (1.0f), static_cast<float> (pi / 4.0) },
        // unity and whole powers of two must be exact: a 0 dB gain has to null
        { "dbToGain(0)", fm::dbToGain (0.0f), 1.0f },
        { "exp(0)", fm::exp (0.0f), 1.0f },
        { "exp2(3)", fm::exp2 (3.0f), 8.0f },
        { "exp2(-10)", fm::exp2 (-10.0f), 1.0f / 1024.0f },
        { "log2(1)", fm::log2 (1.0f), 0.0f },
        { "log2(1024)", fm::log2 (1024.0f), 10.0f },
        { "gainToDb(1)", fm::gainToDb (1.0f), 0.0f },
        { "log10(1)", fm::log10 (1.0f), 0.0f },
        { "exp(-inf)", fm::exp (-inf), 0.0f },
        { "exp(inf)", fm::exp (inf), inf },
        { "exp2(-200)", fm::exp2 (-200.0f), 0.0f },
        { "exp2(200)", fm::exp2 (200.0f), inf },
        { "dbToGain(-inf)", fm::dbToGain (-inf), 0.0f },
        { "dbToGain(inf)", fm::dbToGain (inf), inf },
        { "log2(0)", fm::log2 (0.0f), -inf },
        { "gainToDb(0)", fm::gainToDb (0.0f), -inf },
        { "log10(inf)", fm::log10 (inf), inf },
        { "log2(smallest subnormal)", fm::log2 (std::numeric_limits<float>::denorm_min()), -149.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected) << c.what;

    // -0.0f compares equal to 0.0f, so the sign of a zero result has to be checked apart.
    EXPECT_TRUE (std::signbit (fm::tanh (-0.0f)));
    EXPECT_TRUE (std::signbit (fm::atan (-0.0f)));

    using Function = float (*) (float) noexcept;
    const Function everyFunction[] { fm::tanh, fm::atan, fm::exp, fm::exp2, fm::dbToGain, fm::log2, fm::log10, fm::gainToDb };
    for (const auto f : everyFunction)
        EXPECT_TRUE (std::isnan (f (nan)));
    for (const auto f : { fm::log2, fm::log10, fm::gainToDb })
    {
        // The logarithms must return NaN for negative input, including -inf.
        EXPECT_TRUE (std::isnan (f (-1.0f)));
        EXPECT_TRUE (std::isnan (f (-inf)));
    }
}

// A waveshaper built on these must not fold back anywhere, including at the seam between the
// near-zero polynomial and the far formula.
TEST (FastMath, TanhAndAtanAreOddMonotonicAndBounded)
{
    std::vector<float> inputs;
    addStridedFloats (inputs, 0.0f, 20.0f, 997, false);
    addStridedFloats (inputs, 0.6f, 0.65f, 1, false); // every float around tanh's seam at 0.625
    // The dense run around 0.625 falls inside the sparse sweep, so sorting is needed for the
    // monotonic check to compare true neighbours.
    std::sort (inputs.begin(), inputs.end());
    using Function = float (*) (float) noexcept;
    struct Shape
    {
        const char* name;
        Function f;
        float bound;
    };
    for (const auto& [name, f, bound] : { Shape { "tanh", vornel::fastmath::tanh, 1.0f },
                                          Shape { "atan", vornel::fastmath::atan, static_cast<float> (pi / 2.0) } })
    {
        // Every input is non-negative and f(0) is 0, so starting from 0 works for the first
        // comparison.
        float previous = 0.0f;
        int failures = 0;
        for (const auto x : inputs)
        {
            const auto y = f (x);
            // A failure is any drop below the previous output, any output above the bound, or
            // f(-x) not exactly equal to -f(x).
            if (y < previous || y > bound || f (-x) != -y)
                if (failures++ == 0)
                    ADD_FAILURE() << name << " not odd, monotonic and bounded at " << x;
            previous = y;
        }
        EXPECT_EQ (failures, 0) << name;
    }
}
} // namespace

TEST (FastMath, FourLaneTanhGivesTheBitsOfTheFloatOne)
{
    // The distortion shapes blocks four samples at a time; the stage's output must not depend on
    // where a block starts. Every lane against the float function: a dense sweep, tiny and huge
    // values, the seam at 0.625, zeros, infinities and NaN.
    std::vector<float> inputs { 0.0f, -0.0f, 0.625f, -0.625f, std::nextafter (0.625f, 0.0f), 1e-30f, -1e-40f,
                                3e38f, -3e38f, 44.9f, 45.1f, std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    // The sweep gives about 109,000 points. The step is added in float, so the points drift a
    // little from exact multiples, which only moves where they land.
    for (float x = -50.0f; x <= 50.0f; x += 0.000917f)
        inputs.push_back (x);
    // The padding fills the last group so that every Float4 has four real inputs.
    while (inputs.size() % 4 != 0)
        inputs.push_back (0.5f);

    for (size_t i = 0; i < inputs.size(); i += 4)
    {
        const vornel::lanes::Float4 lanes { inputs[i], inputs[i + 1], inputs[i + 2], inputs[i + 3] };
        const auto result = vornel::fastmath::tanh (lanes);
        for (int k = 0; k < 4; ++k)
        {
            const float expected = vornel::fastmath::tanh (inputs[i + (size_t) k]);
            const float got = result[k];
            // A NaN may carry any payload, so here only NaN-ness has to match.
            if (std::isnan (expected))
            {
                ASSERT_TRUE (std::isnan (got));
            }
            else
            {
                // Comparing bits tells -0 from +0, which a float compare would treat as equal.
                ASSERT_EQ (std::bit_cast<std::uint32_t> (got), std::bit_cast<std::uint32_t> (expected)) << "at " << inputs[i + (size_t) k];
            }
        }
    }
}

TEST (FastMath, FourLaneAtanGivesTheBitsOfTheFloatOne)
{
    // The tape model's Master machine takes the arctangent four samples at a time. Every lane
    // against the float function: a dense sweep, both reduction seams and their neighbours, tiny
    // and huge values, zeros, infinities and NaN.
    std::vector<float> inputs { 0.0f, -0.0f, 0.4142135623730950f, std::nextafter (0.4142135623730950f, 1.0f),
                                -0.4142135623730950f, 2.414213562373095f, std::nextafter (2.414213562373095f, 3.0f),
                                -2.414213562373095f, 1e-30f, -1e-40f, 3e38f, -3e38f, inf, -inf,
                                std::numeric_limits<float>::quiet_NaN() };
    // About 164,000 points across [-60, 60], added in float as in the tanh sweep.
    for (float x = -60.0f; x <= 60.0f; x += 0.000731f)
        inputs.push_back (x);
    while (inputs.size() % 4 != 0)
        inputs.push_back (0.5f);

    for (size_t i = 0; i < inputs.size(); i += 4)
    {
        const vornel::lanes::Float4 lanes { inputs[i], inputs[i + 1], inputs[i + 2], inputs[i + 3] };
        const auto result = vornel::fastmath::atan (lanes);
        for (int k = 0; k < 4; ++k)
        {
            const float expected = vornel::fastmath::atan (inputs[i + (size_t) k]);
            const float got = result[k];
            if (std::isnan (expected))
                ASSERT_TRUE (std::isnan (got));
            else
                ASSERT_EQ (std::bit_cast<std::uint32_t> (got), std::bit_cast<std::uint32_t> (expected)) << "at " << inputs[i + (size_t) k];
        }
    }
}
