#pragma once

// Float transcendental functions for per-sample audio code: a few ulp from the true value, without
// errno, without library calls and without data-dependent branches, so the compiler can inline them
// and vectorise a loop over a block. Selects (?:), std::min/max and bit casts only.
//
// The forms are the classic ones: the exponentials split into a power of two and a short series
// evaluated in double (then rounded once to float); the logarithms split into exponent and a
// mantissa around sqrt(1/2) with a minimax polynomial for ln(1 + f); tanh from an odd polynomial
// near zero and 1 - 2/(e^{2|x|} + 1) beyond; atan reduced to |x| <= tan(pi/8) through the
// identities for 1/x and (x - 1)/(x + 1). The polynomial coefficients for log, tanh and atan are
// the published single-precision ones of the Cephes library (S. L. Moshier, public domain).
//
// Special values: NaN propagates everywhere; exp-type functions go to +inf and 0 at the ends of the
// float range; log-type functions give -inf for 0, NaN for negative input, +inf for +inf; tanh and
// atan saturate at +-1 and +-pi/2.

#include "dsp/Lanes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vornel::fastmath
{
namespace detail
{
/** 2^y for a double y, within about 2e-10 relative, so the float result is off by at most
        one rounding: y is clamped to [-151, 129] (the ends give exactly 0 and +inf in float),
        split into n + f with |f| <= 1/2, and 2^f = e^{f ln 2} taken from its Taylor series to
        degree 8 (truncation below 2e-10 for |f ln 2| <= 0.35), evaluated in Estrin's scheme for
        a short dependency chain; 2^n goes straight into the exponent bits. Working in double needs
        no Cody-Waite split and no subnormal special case. */
inline double exp2Core (double y) noexcept
{
    // max/min keep NaN: each returns its first argument when the comparison fails.
    const double clamped = std::min (std::max (y, -151.0), 129.0);

    // Adding 1.5 * 2^52 rounds to the nearest integer and leaves it in the low mantissa bits,
    // which avoids a float-to-int conversion (undefined for NaN).
    constexpr double roundingShift = 6755399441055744.0;
    const double shifted = clamped + roundingShift;
    const double n = shifted - roundingShift;
    const auto exponent = std::bit_cast<std::uint64_t> (shifted) - std::bit_cast<std::uint64_t> (roundingShift);

    // (ln 2)^k / k!: the series of e^{f ln 2}
    const double f = clamped - n;
    const double f2 = f * f, f4 = f2 * f2;
    const double low = (1.0 + f * 0.693147180559945309) + f2 * (0.240226506959100712 + f * 0.0555041086648215800);
    const double high = (0.00961812910762847717 + f * 0.00133335581464284434)
                        + f2 * (0.000154035303933816100 + f * 1.52527338040598384e-05)
                        + f4 * 1.32154867901443052e-06;
    const double power = low + f4 * high;

    return power * std::bit_cast<double> ((exponent + 1023u) << 52);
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

    // ln(1 + f) = f - f^2/2 + f^3 P(f), P in Estrin's scheme for a short dependency chain
    const float z = f * f, z2 = z * z;
    const float p01 = 3.3333331174e-1f - 2.4999993993e-1f * f;
    const float p23 = 2.0000714765e-1f - 1.6668057665e-1f * f;
    const float p45 = 1.4249322787e-1f - 1.2420140846e-1f * f;
    const float p67 = 1.1676998740e-1f - 1.1514610310e-1f * f;
    const float p = (p01 + z * p23) + z2 * ((p45 + z * p67) + z2 * 7.0376836292e-2f);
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
    return static_cast<float> (detail::exp2Core (static_cast<double> (x) * 1.44269504088896341));
}

/** 2^x. */
inline float exp2 (float x) noexcept
{
    return static_cast<float> (detail::exp2Core (static_cast<double> (x)));
}

/** 10^(dB / 20). */
inline float dbToGain (float dB) noexcept
{
    return static_cast<float> (detail::exp2Core (static_cast<double> (dB) * 0.166096404744368118));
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
                             + 1.33314422036e-1f)
                                * s
                            - 3.33332819422e-1f)
                               * s * ax
                           + ax;

    // In double the far formula keeps its accuracy down to the seam; from |x| = 45 e^{2|x|} is
    // held at 2^129 and the result is exactly 1.
    const double e = detail::exp2Core (static_cast<double> (ax) * 2.88539008177792681);
    const auto farFromZero = static_cast<float> (1.0 - 2.0 / (e + 1.0));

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
                     - 3.33329491539e-1f)
                    * z * t;
    const float magnitude = offsetHigh + ((p + offsetLow) + t);

    const auto sign = std::bit_cast<std::uint32_t> (x) & 0x80000000u;
    return std::bit_cast<float> (std::bit_cast<std::uint32_t> (magnitude) | sign);
}
//==============================================================================
// For loops that shape a block four samples at a time: each function on lanes::Float4 gives, lane
// by lane, exactly the bits of its float version.
namespace detail
{
using lanes::Double4;
using lanes::Float4;
using lanes::Int32x4;
using lanes::Int64x4;
using lanes::UInt32x4;
using lanes::UInt64x4;

/** std::min (std::max (y, -151), 129) lane by lane, NaN kept. SSE2's maxpd and minpd return
        their second operand when the comparison fails, as std::max and std::min return their
        first: four comparisons and no scalar lanes (the generic selects on four doubles are split
        into scalar compares and moves without 64-bit integer compares). In place: four doubles
        passed or returned by value would travel differently with and without AVX. */
inline void clampToExponentRange (Double4& y) noexcept
{
#if defined(__SSE2__)
    __m128d halves[2];
    std::memcpy (halves, &y, sizeof (y));
    const auto lowest = _mm_set1_pd (-151.0), highest = _mm_set1_pd (129.0);
    for (auto& h : halves)
        h = _mm_min_pd (highest, _mm_max_pd (lowest, h));
    std::memcpy (&y, halves, sizeof (y));
#else
    const Double4 lowest = Double4 {} - 151.0, highest = Double4 {} + 129.0;
    const auto belowLowest = (Int64x4) (y < lowest);
    Double4 clamped = (Double4) (((Int64x4) lowest & belowLowest) | ((Int64x4) y & ~belowLowest)); // std::max (y, -151)
    const auto aboveHighest = (Int64x4) (highest < clamped);
    y = (Double4) (((Int64x4) highest & aboveHighest) | ((Int64x4) clamped & ~aboveHighest)); // std::min (., 129)
#endif
}

/** Lane by lane: mask ? a : b (mask lanes all ones or all zeros). */
template <typename Vector, typename Mask>
inline Vector select (Mask mask, Vector a, Vector b) noexcept
{
    return (Vector) (((Mask) a & mask) | ((Mask) b & ~mask));
}
} // namespace detail

/** tanh on four lanes. */
inline lanes::Float4 tanh (lanes::Float4 x) noexcept
{
    using namespace detail;
    const auto ax = (Float4) ((UInt32x4) x & 0x7fffffffu);

    const Float4 s = ax * ax;
    const Float4 nearZero = ((((-5.70498872745e-3f * s + 2.06390887954e-2f) * s - 5.37397155531e-2f) * s
                              + 1.33314422036e-1f)
                                 * s
                             - 3.33332819422e-1f)
                                * s * ax
                            + ax;

    // exp2Core on four lanes, written out here: a function taking or returning four doubles
    // would pass them differently with and without AVX.
    const Double4 y = __builtin_convertvector(ax, Double4) * 2.88539008177792681;
    Double4 clamped = y;
    clampToExponentRange (clamped);

    const Double4 roundingShift = Double4 {} + 6755399441055744.0;
    const Double4 shifted = clamped + roundingShift;
    const Double4 n = shifted - roundingShift;
    const UInt64x4 exponent = (UInt64x4) shifted - (UInt64x4) roundingShift;

    const Double4 f = clamped - n;
    const Double4 f2 = f * f, f4 = f2 * f2;
    const Double4 low = (1.0 + f * 0.693147180559945309) + f2 * (0.240226506959100712 + f * 0.0555041086648215800);
    const Double4 high = (0.00961812910762847717 + f * 0.00133335581464284434)
                         + f2 * (0.000154035303933816100 + f * 1.52527338040598384e-05)
                         + f4 * 1.32154867901443052e-06;
    const Double4 e = (low + f4 * high) * (Double4) ((exponent + 1023u) << 52);
    const auto farFromZero = __builtin_convertvector(1.0 - 2.0 / (e + 1.0), Float4);

    const auto magnitude = select ((Int32x4) (ax < 0.625f), nearZero, farFromZero);
    const auto sign = (UInt32x4) x & 0x80000000u;
    return (Float4) ((UInt32x4) magnitude | sign);
}

/** atan on four lanes. */
inline lanes::Float4 atan (lanes::Float4 x) noexcept
{
    using namespace detail;
    const auto ax = (Float4) ((UInt32x4) x & 0x7fffffffu);

    const auto beyondThreeEighths = (Int32x4) (ax > 2.414213562373095f);
    const auto beyondOneEighth = (Int32x4) (ax > 0.4142135623730950f);
    const Float4 zero {};
    const Float4 numerator = select (beyondThreeEighths, zero - 1.0f, select (beyondOneEighth, ax - 1.0f, ax));
    const Float4 denominator = select (beyondThreeEighths, ax, select (beyondOneEighth, ax + 1.0f, zero + 1.0f));
    const Float4 offsetHigh = select (beyondThreeEighths, zero + 1.57079637050628662f,
                                      select (beyondOneEighth, zero + 0.785398185253143311f, zero));
    const Float4 offsetLow = select (beyondThreeEighths, zero - 4.37113883e-8f,
                                     select (beyondOneEighth, zero - 2.18556942e-8f, zero));

    const Float4 t = numerator / denominator;
    const Float4 z = t * t;
    const Float4 p = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z
                      - 3.33329491539e-1f)
                     * z * t;
    const Float4 magnitude = offsetHigh + ((p + offsetLow) + t);

    const auto sign = (UInt32x4) x & 0x80000000u;
    return (Float4) ((UInt32x4) magnitude | sign);
}
} // namespace vornel::fastmath
