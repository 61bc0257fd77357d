#pragma once

#include "dsp/Decibels.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

/** Cookbook biquad designs (JUCE's makers, computed in double) for the chain's second-order
    sections, in the precision of the section that runs them:

        shelf.setCoefficients (BiquadDesign::lowShelf<double> (rate, 100.0, 0.707, 1.26));
        air.setCoefficients (BiquadDesign::highShelf (rate, 12000.0, 0.65, 1.58));   // float

    Double sections take the design normalised in double: at chain rates of 176 to 768 kHz float
    coefficients cannot hold a low pole pair where it belongs (a 20 Hz, Q 10 bell lands at 21.5 Hz
    and loses 12 of its 18 dB; a 38 Hz tape bump is 3 dB off at 20 Hz).

    Float sections take it rounded to float and then checked: JUCE's float coefficient makers lose
    the low-frequency poles at high chain rates (at 384 kHz a 20 Hz high-pass rounds 1 + a1 + a2,
    about 1e-7, to zero or below and the filter runs away). Where rounding moved a pole onto or
    past the unit circle, a1 is stepped by single float ulps until both real-axis margins are at
    least the exact design's, and b1 is set so the gain at DC is the exact design's. Above a few
    hundred hertz the result equals plain rounding. Only filters well above the bass run in float.

    The arrays assign into existing sections without allocating. */
struct BiquadDesign
{
    using Array = std::array<float, 6>;

    template <typename Sample = float>
    static std::array<Sample, 6> lowShelf (double rate, double frequency, double q, double gainFactor) noexcept
    {
        return in<Sample> (juce::dsp::IIR::ArrayCoefficients<double>::makeLowShelf (rate, frequency, q, gainFactor));
    }

    template <typename Sample = float>
    static std::array<Sample, 6> highShelf (double rate, double frequency, double q, double gainFactor) noexcept
    {
        return in<Sample> (juce::dsp::IIR::ArrayCoefficients<double>::makeHighShelf (rate, frequency, q, gainFactor));
    }

    template <typename Sample = float>
    static std::array<Sample, 6> peak (double rate, double frequency, double q, double gainFactor) noexcept
    {
        return in<Sample> (juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (rate, frequency, q, gainFactor));
    }

    template <typename Sample = float>
    static std::array<Sample, 6> highPass (double rate, double frequency, double q) noexcept
    {
        return in<Sample> (juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (rate, frequency, q));
    }

    template <typename Sample = float>
    static std::array<Sample, 6> lowPass (double rate, double frequency, double q) noexcept
    {
        return in<Sample> (juce::dsp::IIR::ArrayCoefficients<double>::makeLowPass (rate, frequency, q));
    }

    /** The same cookbook designs unnormalised (b0, b1, b2, a0, a1, a2) from a gain in dB, for double
        sections that normalise them as they take them (the tape's tone shaping: float coefficients
        moved its 38 to 72 Hz bump by up to 4 dB at 20 Hz and its 100 Hz shelves by 1 dB at 768 kHz).
        A = sqrt (linear gain) with the linear gain floored at 1e-15; frequencies are at least 2 Hz. */
    static std::array<double, 6> highShelfUnnormalised (double rate, double frequency, double q, double gainDb) noexcept
    {
        return juce::dsp::IIR::ArrayCoefficients<double>::makeHighShelf (rate, frequency, q, linearGain (gainDb));
    }

    static std::array<double, 6> lowShelfUnnormalised (double rate, double frequency, double q, double gainDb) noexcept
    {
        return juce::dsp::IIR::ArrayCoefficients<double>::makeLowShelf (rate, frequency, q, linearGain (gainDb));
    }

    static std::array<double, 6> peakUnnormalised (double rate, double frequency, double q, double gainDb) noexcept
    {
        return juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (rate, frequency, q, linearGain (gainDb));
    }

    /** Five-coefficient float designs (b0, b1, b2, a1, a2), designed in double, for the de-esser's
        lane sections. A band-pass with a constant 0 dB peak: */
    static void bandPass (float* c, double rate, double frequency, double q) noexcept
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

    /** The parts of a peaking design that only frequency and Q set: alpha and -2 cos(w). The
        de-esser's cut keeps both for a whole sub-block and redesigns only its depth. */
    struct PeakShape
    {
        double alpha;
        double minusTwoCos;
    };

    static PeakShape peakShape (double rate, double frequency, double q) noexcept
    {
        const auto w = 2.0 * pi * frequency / rate;
        return { std::sin (w) / (2.0 * q), -2.0 * std::cos (w) };
    }

    /** A peaking filter of the given shape and gain (A = 10^(dB/40)). */
    static void peak (float* c, const PeakShape& shape, double gainDb) noexcept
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

    /** b0, b1, b2, a0, a1, a2 (any a0) normalised to a0 = 1 in double; a design that cannot be
        normalised (a0 of 0, anything not finite) gives the identity. */
    static std::array<double, 6> normalise (const std::array<double, 6>& design) noexcept
    {
        const double a0 = design[3];
        if (! (std::isfinite (a0) && a0 != 0.0))
            return { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 };

        const std::array<double, 6> normalised { design[0] / a0, design[1] / a0, design[2] / a0,
                                                 1.0, design[4] / a0, design[5] / a0 };
        for (auto v : normalised)
            if (! std::isfinite (v))
                return { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 };
        return normalised;
    }

    /** b0, b1, b2, a0, a1, a2 (any a0) to float with a0 = 1, poles kept inside the unit circle. */
    static Array toFloat (const std::array<double, 6>& design) noexcept
    {
        const double a0 = design[3];
        if (! (std::isfinite (a0) && a0 != 0.0))
            return { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

        const double b0 = design[0] / a0, b1 = design[1] / a0, b2 = design[2] / a0;
        const double a1 = design[4] / a0, a2 = design[5] / a0;

        auto fb0 = static_cast<float> (b0), fb1 = static_cast<float> (b1), fb2 = static_cast<float> (b2);
        auto fa1 = static_cast<float> (a1), fa2 = static_cast<float> (a2);

        if (! (std::isfinite (fb0) && std::isfinite (fb1) && std::isfinite (fb2) && std::isfinite (fa1) && std::isfinite (fa2)))
            return { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

        // Pole radius below one, and where the exact design sits close to the unit circle on the
        // real axis (margin at DC 1 + a1 + a2, at Nyquist 1 - a1 + a2), no closer after rounding.
        const float maxA2 = std::nextafter (1.0f, 0.0f);
        fa2 = std::clamp (fa2, -maxA2, maxA2);

        const double tiny = std::ldexp (1.0, -40);
        const double dcMargin = std::max (1.0 + a1 + a2, tiny);
        const double nyquistMargin = std::max (1.0 - a1 + a2, tiny);
        constexpr double closeToTheCircle = 1.0e-3;

        if (dcMargin < closeToTheCircle)
            for (int step = 0; step < 256 && 1.0 + (double) fa1 + (double) fa2 < dcMargin; ++step)
                fa1 = std::nextafter (fa1, 2.0f);

        if (nyquistMargin < closeToTheCircle)
            for (int step = 0; step < 256 && 1.0 - (double) fa1 + (double) fa2 < nyquistMargin; ++step)
                fa1 = std::nextafter (fa1, -2.0f);

        // Keep the exact design's gain at DC with the rounded poles.
        const double dcGain = (b0 + b1 + b2) / (1.0 + a1 + a2);
        if (std::isfinite (dcGain))
        {
            const auto corrected = static_cast<float> (dcGain * (1.0 + (double) fa1 + (double) fa2) - (double) fb0 - (double) fb2);
            if (std::isfinite (corrected))
                fb1 = corrected;
        }

        return { fb0, fb1, fb2, 1.0f, fa1, fa2 };
    }

private:
    static constexpr double pi = 3.14159265358979323846;

    static double linearGain (double gainDb) noexcept
    {
        return std::max (1e-15, vornel::decibels::gainFromDbPrecise (gainDb));
    }

    template <typename Sample>
    static std::array<Sample, 6> in (const std::array<double, 6>& design) noexcept
    {
        static_assert (std::is_same_v<Sample, float> || std::is_same_v<Sample, double>);
        if constexpr (std::is_same_v<Sample, double>)
            return normalise (design);
        else
            return toFloat (design);
    }
};
