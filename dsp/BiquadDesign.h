#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

/** Cookbook biquad designs for float filters that stay stable at every chain rate.

    JUCE's float coefficient makers lose the low-frequency poles at high chain rates: at 384 kHz
    (96 kHz at 4x) a 20 Hz high-pass rounds 1 + a1 + a2 (about 1e-7) to zero or below and the
    filter runs away. Here the cookbook forms are computed in double (JUCE's makers), normalised,
    rounded to float and then checked: where rounding moved a pole onto or past the unit circle,
    a1 is stepped by single float ulps until both real-axis margins are at least the exact
    design's, and b1 is set so the gain at DC is the exact design's. Above a few hundred hertz the
    result equals plain rounding. The arrays assign into an existing second-order
    `juce::dsp::IIR::Coefficients<float>` without allocating. */
struct BiquadDesign
{
    using Array = std::array<float, 6>;

    static Array lowShelf (double rate, double frequency, double q, double gainFactor) noexcept
    {
        return toFloat (juce::dsp::IIR::ArrayCoefficients<double>::makeLowShelf (rate, frequency, q, gainFactor));
    }

    static Array highShelf (double rate, double frequency, double q, double gainFactor) noexcept
    {
        return toFloat (juce::dsp::IIR::ArrayCoefficients<double>::makeHighShelf (rate, frequency, q, gainFactor));
    }

    static Array peak (double rate, double frequency, double q, double gainFactor) noexcept
    {
        return toFloat (juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (rate, frequency, q, gainFactor));
    }

    static Array highPass (double rate, double frequency, double q) noexcept
    {
        return toFloat (juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (rate, frequency, q));
    }

    static Array lowPass (double rate, double frequency, double q) noexcept
    {
        return toFloat (juce::dsp::IIR::ArrayCoefficients<double>::makeLowPass (rate, frequency, q));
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
};
