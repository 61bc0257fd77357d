#pragma once

#include "dsp/Lanes.h"

#include <array>
#include <cstddef>
#include <type_traits>

namespace vornel::iir
{
/** What a section's values are: one scalar, or lanes of them side by side (the same section for
    several channels or roles, each lane with the scalar arithmetic in the same order). */
template <typename Sample>
struct LaneTraits
{
    using Scalar = Sample;
    static constexpr int count = 1;
};

template <>
struct LaneTraits<vornel::lanes::Double2>
{
    using Scalar = double;
    static constexpr int count = 2;
};

template <>
struct LaneTraits<vornel::lanes::Float4>
{
    using Scalar = float;
    static constexpr int count = 4;
};
} // namespace vornel::iir

/** A fixed-order IIR section in transposed direct form II, with the exact arithmetic of JUCE's
    `juce::dsp::IIR::Filter<float>::processSample` (coefficients normalised by a0 the same way), so
    a design gives bit-identical output in either. It exists for the per-sample paths that run
    several filters per sample: the order is fixed at compile time, so the sample loop has no order
    check, no loop over the order and no call, and a new design can never reallocate or clear the
    state.

        IirSection<2> shelf;                       // starts as a second-order identity
        shelf.setCoefficients ({ b0, b1, b2, a0, a1, a2 });
        y = shelf.processSample (x);

    With Sample = double the section runs with double arithmetic and state, and takes double
    designs: a section whose poles sit close to 1 (a bell at 20 Hz, a 5 Hz high-pass, worse at 4x)
    amplifies its own float rounding into audible noise, and float coefficients cannot even hold
    such poles where they belong (a 20 Hz, Q 10 bell at 176.4 kHz cuts 5 dB instead of 18).
    Input and output stay float.

    With Sample a lane type (Double2, Float4) it is the same section for two channels side by side,
    one vector operation instead of two scalar ones; each lane does exactly the scalar section's
    arithmetic in the same order, including the rounding of the output to float, so the result is
    the same to the bit. Lanes are gathered from scalar sections for a loop and handed back after:

        auto pair = IirSection<2, Double2>::from (left, right);
        for (...) y = pair.process (x);      // x and y: two float values held in double lanes
        pair.storeTo (left, right);
*/
template <int Order, typename Sample = float>
class IirSection
{
    static_assert (Order == 1 || Order == 2, "first- and second-order sections only");

    using Traits = vornel::iir::LaneTraits<Sample>;
    static constexpr bool isLanes = Traits::count > 1;

public:
    using Scalar = typename Traits::Scalar;
    using ScalarSection = IirSection<Order, Scalar>;

    static constexpr std::size_t numCoefficients = 2 * (static_cast<std::size_t> (Order) + 1);
    static constexpr std::size_t numNormalised = 2 * static_cast<std::size_t> (Order) + 1;
    static constexpr std::size_t numStates = static_cast<std::size_t> (Order);

    /** Assigns b0..bN, a0..aN; the stored set is normalised by a0 (a0 of 0 gives all zeros, as JUCE
        does), in the precision of the design given: float designs exactly as JUCE's float filter,
        double designs kept in double for a double section. The state is kept. */
    void setCoefficients (const std::array<float, numCoefficients>& values) noexcept
        requires (! isLanes)
    {
        assign (values);
    }

    /** The same for a double design (a template, so a braced list still means a float design). */
    template <typename Design>
    requires (! isLanes && std::is_same_v<Design, double>) void setCoefficients (const std::array<Design, numCoefficients>& values) noexcept
    {
        assign (values);
    }

    /** b0..bN, a1..aN after normalisation. */
    const std::array<Sample, numNormalised>& getCoefficients() const noexcept { return c; }

    float processSample (float input) noexcept
        requires (! isLanes)
    {
        return static_cast<float> (step (static_cast<Sample> (input)));
    }

    /** One sample of every lane; x holds float values, the result is rounded to float. */
    Sample process (Sample x) noexcept
        requires isLanes
    {
        return vornel::lanes::roundToFloat (step (x));
    }

    void reset() noexcept { s = {}; }

    /** The running state, for loops that keep several sections' state side by side in lanes. */
    const std::array<Sample, numStates>& getState() const noexcept { return s; }
    void setState (const std::array<Sample, numStates>& state) noexcept { s = state; }

    /** Lanes 0 and 1 from two scalar sections' coefficients and state (further lanes zero). */
    static IirSection from (const ScalarSection& left, const ScalarSection& right) noexcept
        requires isLanes
    {
        IirSection lanes;
        const auto& l = left.getCoefficients();
        const auto& r = right.getCoefficients();
        for (std::size_t k = 0; k < numNormalised; ++k)
            lanes.c[k] = Sample { l[k], r[k] };
        for (std::size_t k = 0; k < numStates; ++k)
            lanes.s[k] = Sample { left.getState()[k], right.getState()[k] };
        return lanes;
    }

    /** Lanes 0 and 1's state back into the two scalar sections. */
    void storeTo (ScalarSection& left, ScalarSection& right) const noexcept
        requires isLanes
    {
        std::array<Scalar, numStates> l, r;
        for (std::size_t k = 0; k < numStates; ++k)
        {
            l[k] = s[k][0];
            r[k] = s[k][1];
        }
        left.setState (l);
        right.setState (r);
    }

    /** Zeroes state values within +-1e-8, as JUCE's filters do at the end of every block, so a
        filter fed silence comes to rest at exactly zero. */
    void snapToZero() noexcept
        requires (! isLanes)
    {
        for (auto& v : s)
            if (! (v < Sample (-1.0e-8f) || v > Sample (1.0e-8f)))
                v = Sample (0);
    }

    /** True when processSample would return its input unchanged, bit for bit: an identity design
        (b0 = 1, every b equal to its a) with an all-zero state keeps the state at zero for any
        finite input, so the sample loops may skip it. A 0 dB shelf or bell normalises to one
        unless a0 x (1 / a0) rounds below 1; then it colours by a rounding error and keeps running. */
    bool isPassThrough() const noexcept
        requires (! isLanes)
    {
        if (c[0] != Sample (1))
            return false;
        for (int k = 1; k <= Order; ++k)
            if (c[(std::size_t) k] != c[(std::size_t) k + (std::size_t) Order] || s[(std::size_t) (k - 1)] != Sample (0))
                return false;
        return true;
    }

private:
    // The recurrence, written once for every value type.
    Sample step (Sample x) noexcept
    {
        if constexpr (Order == 1)
        {
            const auto y = c[0] * x + s[0];
            s[0] = c[1] * x - c[2] * y;
            return y;
        }
        else
        {
            const auto y = c[0] * x + s[0];
            s[0] = c[1] * x - c[3] * y + s[1];
            s[1] = c[2] * x - c[4] * y;
            return y;
        }
    }

    template <typename Design>
    void assign (const std::array<Design, numCoefficients>& values) noexcept
    {
        const auto a0 = values[static_cast<std::size_t> (Order) + 1];
        const auto a0Inv = a0 != Design (0) ? Design (1) / a0 : Design (0);
        std::size_t k = 0;
        for (std::size_t i = 0; i < numCoefficients; ++i)
            if (i != static_cast<std::size_t> (Order) + 1)
                c[k++] = static_cast<Sample> (values[i] * a0Inv);
    }

    static constexpr std::array<Sample, numNormalised> identity() noexcept
    {
        std::array<Sample, numNormalised> v {};
        if constexpr (! isLanes)
            v[0] = Sample (1);
        return v;
    }

    std::array<Sample, numNormalised> c = identity();
    std::array<Sample, numStates> s {};
};
