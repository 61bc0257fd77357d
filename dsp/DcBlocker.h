#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

/** The chain's 5 Hz DC blocker: a bilinear first-order high-pass with unit gain at half the rate,
        y = (x - x[-1]) / (1 + K) - ((K - 1) / (1 + K)) * y[-1],  K = tan (5 pi / rate).
    The distortion, tape and console stages each run a pair of them. The design is assigned into
    filter's existing first-order coefficients, so it never allocates and keeps the filter's state;
    clearing the state is the caller's choice.

        DcBlocker::design (rate, blockerLeft, blockerRight);
        blockerLeft.reset(); blockerRight.reset();
*/
struct DcBlocker
{
    /** Unnormalised b0, b1, a0, a1 for the chain rate (JUCE normalises by a0 on assignment). */
    static std::array<float, 4> coefficientsFor (double rate) noexcept
    {
        // Below 20 Hz the 5 Hz corner would pass a quarter of the rate; a rate that cannot be real
        // (zero, negative, NaN) falls back to that floor instead of producing NaN coefficients.
        const auto safeRate = rate > 20.0 ? rate : 20.0;
        const auto k = std::tan (15.707964f / static_cast<float> (safeRate));
        return { 1.0f, -1.0f, 1.0f + k, k - 1.0f };
    }

    /** Designs every given filter (JUCE first-order IIR filters or IirSection<1>) as the 5 Hz
        blocker for `rate`; their state is left as it is. */
    template <typename... Filters>
    static void design (double rate, Filters&... filters) noexcept
    {
        const auto c = coefficientsFor (rate);
        (assign (filters, c), ...);
    }

private:
    template <typename Filter>
    static void assign (Filter& filter, const std::array<float, 4>& c) noexcept
    {
        if constexpr (requires { filter.setCoefficients (c); })
            filter.setCoefficients (c);
        else
            *filter.coefficients = c;
    }
};
