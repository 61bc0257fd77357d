#pragma once

#include "dsp/DeEsserCore.h"

#include <cmath>

/** The de-esser's filter and follower designs, shared by its preparation and its processing. */
namespace vndess::design
{
inline constexpr double pi = 3.14159265358979323846;

/** RBJ band-pass with a constant 0 dB peak, designed in double and stored as float. */
inline void designBandPass (float* c, double frequency, double q, double rate) noexcept
{
    const auto w = 2.0 * pi * frequency / rate;
    const auto alpha = std::sin (w) / (2.0 * q);
    const auto norm = 1.0 / (1.0 + alpha);
    c[0] = static_cast<float> (alpha * norm);
    c[1] = 0.0f;
    c[2] = static_cast<float> (-alpha * norm);
    c[3] = static_cast<float> (-2.0 * std::cos (w) * norm);
    c[4] = static_cast<float> ((1.0 - alpha) * norm);
}

/** The parts of an RBJ peaking design that only frequency and Q set: alpha and -2 cos(w). The cut
    keeps both for a whole sub-block and redesigns only its depth. */
struct PeakShape
{
    double alpha;
    double minusTwoCos;
};

inline PeakShape peakShape (double frequency, double q, double rate) noexcept
{
    const auto w = 2.0 * pi * frequency / rate;
    return { std::sin (w) / (2.0 * q), -2.0 * std::cos (w) };
}

/** RBJ peaking filter of the given shape and gain, designed in double and stored as float. */
inline void designPeak (float* c, const PeakShape& shape, double gainDb) noexcept
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto alpha = shape.alpha;
    const auto a0 = 1.0 + alpha / a;
    c[0] = static_cast<float> ((1.0 + alpha * a) / a0);
    c[1] = static_cast<float> (shape.minusTwoCos / a0);
    c[2] = static_cast<float> ((1.0 - alpha * a) / a0);
    c[3] = c[1];
    c[4] = static_cast<float> ((1.0 - alpha / a) / a0);
}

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
