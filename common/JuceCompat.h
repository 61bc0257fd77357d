#pragma once

// Bridges the few places where this code base is written against a newer JUCE than the one the
// build uses (JUCE 7.0.5 on Debian): fonts, the refresh callback's time stamp and exact tolerance
// comparisons. Include this header instead of spelling the version differences out locally.

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace vornel::compat
{
/** A plain or bold font of the given height (JUCE 7 has no FontOptions). */
inline juce::Font makeFont (float height, bool bold = false)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

/** Seconds on a monotonic clock: JUCE 7's VBlankAttachment callback carries no time stamp. */
inline double monotonicSeconds() noexcept
{
    using namespace std::chrono;
    return duration<double> (steady_clock::now().time_since_epoch()).count();
}

/** Float equality with a relative tolerance of one epsilon and an absolute floor of the smallest
    normal float; two equal non-finite values compare equal. */
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b || (std::isnan (a) && std::isnan (b));

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** Rounds half away from zero (JUCE 7's roundToInt rounds ties to even). */
inline int roundHalfAway (double v) noexcept
{
    return static_cast<int> (std::round (v));
}
} // namespace vornel::compat
