#pragma once

// Float transcendental functions for per-sample audio code: a few ulp from the true value, without
// errno, without library calls and without data-dependent branches, so the compiler can inline them
// and vectorise a loop over a block. Selects (?:), std::min/max and bit casts only.
//
// The forms are the classic single-precision ones in the Cephes tradition (S. L. Moshier's
// public-domain library): Cody-Waite range reduction to a short minimax polynomial for exp,
// an exponent/mantissa split around sqrt(1/2) for log, tanh from an odd polynomial near zero and
// 1 - 2/(e^{2|x|} + 1) beyond, atan reduced to |x| <= tan(pi/8) through the identities for 1/x and
// (x - 1)/(x + 1). The coefficients are Cephes' published single-precision ones.
//
// Special values: NaN propagates everywhere; exp-type functions go to +inf and 0 at the ends of the
// float range; log-type functions give -inf for 0, NaN for negative input, +inf for +inf; tanh and
// atan saturate at +-1 and +-pi/2.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace vornel::fastmath
{
namespace detail
{
    /** v * 2^n for n in [-300, 300], going through two normal scale factors so results reach the
        subnormal range and overflow to infinity where the true value does. */
    inline float scaleByPowerOfTwo (float v, std::int32_t n) noexcept
    {
        const std::int32_t half = n >> 1;
        const auto a = std::bit_cast<float> (static_cast<std::uint32_t> (half + 127) << 23);
        const auto b = std::bit_cast<float> (static_cast<std::uint32_t> (n - half + 127) << 23);
        return v * a * b;
    }

    /** e^r for |r| <= ln(2)/2 (Cephes expf polynomial, about 1 ulp). */
    inline float expPolynomial (float r) noexcept
    {
        const float p = ((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r
                          + 4.1665795894e-2f) * r + 1.6666665459e-1f) * r + 5.0000001201e-1f;
        return p * (r * r) + r + 1.0f;
    }

    /** base^x written as 2^n * e^r, where x is first clamped to [lowest, highest] (chosen so the
        clamped ends give exactly 0 and +inf) and n = round(x / step). The step is split into a
        short high part, so n * stepHigh is exact and x - n * stepHigh loses nothing, plus a low
        correction; r = (x - n * step) * toNatural then has no error beyond one rounding. */
    inline float expReduced (float x, float lowest, float highest, float inverseStep, float stepHigh,
                             float stepLow, float toNatural) noexcept
    {
        // max/min keep NaN: each returns its first argument when the comparison fails.
        const float clamped = std::min (std::max (x, lowest), highest);

        // Adding 1.5 * 2^23 rounds to the nearest integer and leaves it in the low mantissa bits,
        // which avoids a float-to-int conversion (undefined for NaN).
        constexpr float roundingShift = 12582912.0f;
        const float shifted = clamped * inverseStep + roundingShift;
        const float n = shifted - roundingShift;
        const auto exponent = static_cast<std::int32_t> (std::bit_cast<std::uint32_t> (shifted)
                                                         - std::bit_cast<std::uint32_t> (roundingShift));

        const float r = ((clamped - n * stepHigh) - n * stepLow) * toNatural;
        return scaleByPowerOfTwo (expPolynomial (r), exponent);
    }

    /** Splits a positive finite x into x = 2^exponent * (1 + f) with 1 + f in [sqrt(1/2), sqrt(2))
        and returns ln(1 + f) (Cephes logf polynomial). Subnormal x is scaled up first. */
    inline float logMantissa (float x, float& exponent) noexcept
    {
        constexpr float twoTo25 = 33554432.0f;
        const bool subnormal = x < std::numeric_limits<float>::min();
        const float scaled = subnormal ? x * twoTo25 : x;

        const auto bits = std::bit_cast<std::uint32_t> (scaled);
        const auto biased = static_cast<std::int32_t> ((bits >> 23) & 0xffu);
        const float m = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f000000u); // [0.5, 1)

        const bool low = m < 0.70710678118654752f;
        exponent = static_cast<float> (biased - 126 - (low ? 1 : 0) - (subnormal ? 25 : 0));
        const float f = (low ? m + m : m) - 1.0f; // exact (Sterbenz)

        const float z = f * f;
        const float p = ((((((((7.0376836292e-2f * f - 1.1514610310e-1f) * f + 1.1676998740e-1f) * f
                               - 1.2420140846e-1f) * f + 1.4249322787e-1f) * f - 1.6668057665e-1f) * f
                             + 2.0000714765e-1f) * f - 2.4999993993e-1f) * f + 3.3333331174e-1f);
        return f + (p * f * z - 0.5f * z);
    }

    /** The special cases of every logarithm: 0 -> -inf, negative or NaN -> NaN, +inf -> +inf. */
    inline float logSpecialCases (float x, float finiteResult) noexcept
    {
        constexpr auto inf = std::numeric_limits<float>::infinity();
        const float r = x > 0.0f ? finiteResult
                                 : (x == 0.0f ? -inf : std::numeric_limits<float>::quiet_NaN());
        return x == inf ? inf : r;
    }
} // namespace detail

/** e^x. */
inline float exp (float x) noexcept
{
    // ln 2 = 0.693359375 (exact in 9 bits) - 2.12194440e-4
    return detail::expReduced (x, -104.0f, 89.0f, 1.44269504088896341f, 0.693359375f,
                               -2.12194440e-4f, 1.0f);
}

/** 2^x. */
inline float exp2 (float x) noexcept
{
    return detail::expReduced (x, -151.0f, 129.0f, 1.0f, 1.0f, 0.0f, 0.693147180559945309f);
}

/** 10^(dB / 20). Reduced by whole 20 log10(2) dB steps, so large attenuations keep full relative
    accuracy (scaling dB by ln(10)/20 first would cost an ulp of the exponent). */
inline float dbToGain (float dB) noexcept
{
    // 20 log10(2) = 6.0206298828125 (16 bits) - 2.99695329e-5
    return detail::expReduced (dB, -1000.0f, 1000.0f, 0.166096404744368118f, 6.0206298828125f,
                               -2.99695329e-5f, 0.115129254649702285f);
}

/** log2(x). */
inline float log2 (float x) noexcept
{
    float exponent;
    const float lnMantissa = detail::logMantissa (x, exponent);
    return detail::logSpecialCases (x, exponent + lnMantissa * 1.44269504088896341f);
}

/** log10(x). */
inline float log10 (float x) noexcept
{
    float exponent;
    const float lnMantissa = detail::logMantissa (x, exponent);
    return detail::logSpecialCases (x, exponent * 0.301029995663981195f
                                           + lnMantissa * 0.434294481903251828f);
}

/** 20 log10(g): -inf for 0, NaN for negative g. Callers apply their own floor. */
inline float gainToDb (float g) noexcept
{
    float exponent;
    const float lnMantissa = detail::logMantissa (g, exponent);
    return detail::logSpecialCases (g, exponent * 6.02059991327962390f
                                           + lnMantissa * 8.68588963806503655f);
}

/** tanh(x): odd, exactly x for tiny x, saturating at exactly +-1. */
inline float tanh (float x) noexcept
{
    const float ax = std::bit_cast<float> (std::bit_cast<std::uint32_t> (x) & 0x7fffffffu);

    // Near zero 1 - 2/(e^{2x} + 1) cancels, so an odd polynomial takes over (Cephes tanhf).
    const float s = ax * ax;
    const float nearZero = ((((-5.70498872745e-3f * s + 2.06390887954e-2f) * s - 5.37397155531e-2f) * s
                             + 1.33314422036e-1f) * s - 3.33332819422e-1f) * s * ax + ax;

    // Beyond 9.1, tanh rounds to 1 in float; the clamp keeps e^{2x} finite (and NaN passes).
    const float e = fastmath::exp (2.0f * std::min (ax, 9.1f));
    const float farFromZero = 1.0f - 2.0f / (e + 1.0f);

    const float magnitude = ax < 0.625f ? nearZero : farFromZero;
    const auto sign = std::bit_cast<std::uint32_t> (x) & 0x80000000u;
    return std::bit_cast<float> (std::bit_cast<std::uint32_t> (magnitude) | sign);
}

/** atan(x): odd, within 2e-7 of the true value, +-pi/2 at +-inf. */
inline float atan (float x) noexcept
{
    const float ax = std::bit_cast<float> (std::bit_cast<std::uint32_t> (x) & 0x7fffffffu);

    // atan(x) = pi/2 + atan(-1/x) above tan(3pi/8), pi/4 + atan((x-1)/(x+1)) above tan(pi/8).
    const bool beyondThreeEighths = ax > 2.414213562373095f;
    const bool beyondOneEighth = ax > 0.4142135623730950f;
    const float numerator = beyondThreeEighths ? -1.0f : (beyondOneEighth ? ax - 1.0f : ax);
    const float denominator = beyondThreeEighths ? ax : (beyondOneEighth ? ax + 1.0f : 1.0f);
    const float offsetHigh = beyondThreeEighths ? 1.57079637050628662f
                                                : (beyondOneEighth ? 0.785398185253143311f : 0.0f);
    // the float pi/2 and pi/4 are slightly too large; the low parts put the difference back
    const float offsetLow = beyondThreeEighths ? -4.37113883e-8f
                                               : (beyondOneEighth ? -2.18556942e-8f : 0.0f);

    const float t = numerator / denominator;
    const float z = t * t;
    const float p = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z
                     - 3.33329491539e-1f) * z * t;
    const float magnitude = offsetHigh + ((p + offsetLow) + t);

    const auto sign = std::bit_cast<std::uint32_t> (x) & 0x80000000u;
    return std::bit_cast<float> (std::bit_cast<std::uint32_t> (magnitude) | sign);
}
} // namespace vornel::fastmath
