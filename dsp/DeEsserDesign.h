#pragma once

#include "dsp/DeEsserCore.h"

#include <cmath>

/** The de-esser's follower design and constant, shared by its preparation and its processing (its
    filter designs are in BiquadDesign). */
namespace vndess::design
{
inline constexpr double pi = 3.14159265358979323846;

inline void prepareFollower (DeEsserFollower& f, double rate) noexcept
{
    f.sampleRate = rate;
    f.envelope = 0.0f;
    f.meanSquare = 0.0f;
    f.attack = static_cast<float> (std::exp (-1.0 / (0.0001 * rate)));
    f.meanSquareCoeff = static_cast<float> (std::exp (-1.0 / (0.005 * rate)));
    f.fastRelease = static_cast<float> (std::exp (-1.0 / (0.01 * rate)));
    f.slowRelease = static_cast<float> (std::exp (-1.0 / (0.03 * rate)));
}
} // namespace vndess::design
