#pragma once

#include "dsp/IirSection.h"
#include "dsp/Lanes.h"

#include <cstddef>

/** The two channels' double sections of one filter role side by side in the two lanes of a
    Double2, for loops that run a stereo pair of recurrences: one vector operation instead of two
    scalar ones. Each lane does exactly IirSection<Order, double>::processSample's arithmetic, in
    the same order, including the float input and the rounding of the output to float, so the
    result is the same to the bit.

        auto pair = SectionPair<2>::from (left, right);
        for (...) y = pair.process (x);      // x and y: two float values held in double lanes
        pair.storeTo (left, right);
*/
template <int Order>
struct SectionPair
{
    using Double2 = vornel::lanes::Double2;
    using Section = IirSection<Order, double>;
    static constexpr std::size_t numCoefficients = Section::numNormalised;
    static constexpr std::size_t numStates = static_cast<std::size_t> (Order);

    Double2 c[numCoefficients];
    Double2 s[numStates];

    static SectionPair from (const Section& left, const Section& right) noexcept
    {
        SectionPair pair;
        const auto& l = left.getCoefficients();
        const auto& r = right.getCoefficients();
        for (std::size_t k = 0; k < numCoefficients; ++k)
            pair.c[k] = Double2 { l[k], r[k] };
        for (std::size_t k = 0; k < numStates; ++k)
            pair.s[k] = Double2 { left.getState()[k], right.getState()[k] };
        return pair;
    }

    void storeTo (Section& left, Section& right) const noexcept
    {
        std::array<double, numStates> l, r;
        for (std::size_t k = 0; k < numStates; ++k)
        {
            l[k] = s[k][0];
            r[k] = s[k][1];
        }
        left.setState (l);
        right.setState (r);
    }

    /** One sample of both channels; x holds float values, the result is rounded to float. */
    Double2 process (Double2 x) noexcept
    {
        if constexpr (Order == 1)
        {
            const auto y = c[0] * x + s[0];
            s[0] = c[1] * x - c[2] * y;
            return roundToFloat (y);
        }
        else
        {
            const auto y = c[0] * x + s[0];
            s[0] = c[1] * x - c[3] * y + s[1];
            s[1] = c[2] * x - c[4] * y;
            return roundToFloat (y);
        }
    }

    static Double2 roundToFloat (Double2 v) noexcept
    {
        using Float2 = float __attribute__ ((vector_size (8)));
        return __builtin_convertvector(__builtin_convertvector(v, Float2), Double2);
    }

    static Double2 load (const float* left, const float* right, int i) noexcept
    {
        return Double2 { static_cast<double> (left[i]), static_cast<double> (right[i]) };
    }
};
