#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

/** Four values side by side in one register (GCC and Clang vector extensions). Arithmetic on them
    is lane-wise IEEE arithmetic: the same operations in the same order give, lane by lane, exactly
    the bits of the scalar code (there is no fused multiply-add on this target). Comparisons give
    all ones or all zeros per lane in the integer type of the same width. */
namespace vornel::lanes
{
using Float4 = float __attribute__ ((vector_size (16)));
using Int32x4 = std::int32_t __attribute__ ((vector_size (16)));
using UInt32x4 = std::uint32_t __attribute__ ((vector_size (16)));

using Double2 = double __attribute__ ((vector_size (16)));
using Int64x2 = std::int64_t __attribute__ ((vector_size (16)));

using Double4 = double __attribute__ ((vector_size (32)));
using Int64x4 = std::int64_t __attribute__ ((vector_size (32)));
using UInt64x4 = std::uint64_t __attribute__ ((vector_size (32)));

/** Four floats from and to memory that need not be aligned. */
inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, Float4 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/** Each lane rounded to float and held again in its lane type, as a scalar double section's
    float output is rounded. Float lanes are float already. */
inline Double2 roundToFloat (Double2 v) noexcept
{
    using Float2 = float __attribute__ ((vector_size (8)));
    return __builtin_convertvector(__builtin_convertvector(v, Float2), Double2);
}

inline Float4 roundToFloat (Float4 v) noexcept
{
    return v;
}

/** Sample i of two channels, widened to double, in the two lanes. */
inline Double2 loadPair (const float* left, const float* right, int i) noexcept
{
    return Double2 { static_cast<double> (left[i]), static_cast<double> (right[i]) };
}

/** Lane-wise square root, correctly rounded like std::sqrt (without its errno path). */
inline Float4 squareRoot (Float4 v) noexcept
{
#if defined(__SSE__)
    return std::bit_cast<Float4> (_mm_sqrt_ps (std::bit_cast<__m128> (v)));
#else
    Float4 r;
    for (int lane = 0; lane < 4; ++lane)
        r[lane] = std::sqrt (v[lane]);
    return r;
#endif
}
} // namespace vornel::lanes
