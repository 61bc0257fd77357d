/*
 * Renders the band-listen signal and its crossfade gain for the equaliser slot, and keeps the
 * filter state, coefficients, glide position and fade level between calls. render restarts the
 * state whenever the rate changes or the probe was silent, redesigns the band-pass every 16
 * samples as the centre glides towards the target, and ramps the fade towards on or off each
 * sample. clear returns it to silence without touching the coefficients.
 */
#include "dsp/EqListenProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Rates match within a relative double epsilon. Infinities and NaN match only by exact equality,
// so NaN never matches and forces a restart.
bool sameRate (double a, double b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<double>::min()
           || diff <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace

void EqListenProbe::clear() noexcept
{
    state[0][0] = state[0][1] = state[1][0] = state[1][1] = 0.0;
    designRate = 0.0;
    fadeGain = 0.0f;
    samplesUntilUpdate = 0;
}

bool EqListenProbe::render (const float* const* channels,
                            int numChannels,
                            int numSamples,
                            double sampleRate,
                            float frequency,
                            bool active,
                            juce::AudioBuffer<float>& out) noexcept
{
    if (! active && fadeGain == 0.0f)
        return false;

    // A rate of 0 or less cannot centre a band, and the blend needs the fade channel: stay
    // silent rather than divide by zero or write past the work buffer.
    if (! (sampleRate > 0.0) || out.getNumChannels() < 3)
        return false;

    // The centre is kept within 15 Hz and 47.5 % of the rate: a 30 kHz request at 48 kHz is
    // designed at 22.8 kHz.
    const double target = frequency < 15.0f ? 15.0 : std::min (static_cast<double> (frequency), 0.475 * sampleRate);

    // A fresh start jumps the centre straight to the target instead of gliding from a stale one.
    if (! sameRate (designRate, sampleRate) || fadeGain == 0.0f)
    {
        state[0][0] = state[0][1] = state[1][0] = state[1][1] = 0.0;
        designRate = sampleRate;
        logFrequency = std::log (target);
        samplesUntilUpdate = 0;
    }

    // The per-update glide factor: 16 samples per redesign against a 30 ms time constant.
    const double glide = std::exp (-16.0 / (0.03 * designRate));
    // The full 0 to 1 ramp takes 15 ms: 720 samples at 48 kHz.
    const auto fadeStep = static_cast<float> (1.0 / (designRate * 0.015));

    if (numSamples <= 0)
        return true;

    // The caller sizes the buffer for the largest sub-block; never write past it.
    const int n = std::min (numSamples, out.getNumSamples());
    const int filtered = std::clamp (numChannels, 0, 2);

    const double logTarget = std::log (target);
    float* probeOut[2] = { out.getWritePointer (0), out.getWritePointer (1) };
    auto* fadeOut = out.getWritePointer (2);
    int untilUpdate = samplesUntilUpdate;

    for (int i = 0; i < n; ++i)
    {
        if (untilUpdate < 1)
        {
            logFrequency += (logTarget - logFrequency) * (1.0 - glide);
            const double f = std::exp (logFrequency);
            const double k = 1.0 / std::tan (juce::MathConstants<double>::pi * f / designRate);
            const double c = 1.0 / (1.0 + k / 8.0 + k * k);
            b0 = c * k / 8.0;
            b1 = 0.0;
            b2 = -c * k / 8.0;
            a0 = 1.0;
            a1 = 2.0 * c * (1.0 - k * k);
            a2 = c * (1.0 - k / 8.0 + k * k);
            // 15 skipped samples follow each redesign, so the coefficients change every 16th
            // sample.
            untilUpdate = 15;
        }
        else
        {
            --untilUpdate;
        }

        if (active)
        {
            const float next = fadeGain + fadeStep;
            fadeGain = next >= 1.0f ? 1.0f : next;
        }
        else
        {
            const float next = fadeGain - fadeStep;
            fadeGain = next <= 0.0f ? 0.0f : next;
        }

        // The fade gain is written even when no channel is filtered, so the caller's blend always
        // has its gains.
        fadeOut[i] = fadeGain;

        for (int j = 0; j < filtered; ++j)
        {
            const auto x = static_cast<double> (channels[j][i]);
            // Transposed direct form II, per channel, with a0 taken as 1.
            const double y = b0 * x + state[j][0];
            state[j][0] = b1 * x - a1 * y + state[j][1];
            state[j][1] = b2 * x - a2 * y;
            probeOut[j][i] = static_cast<float> (y * outputGain);
        }
    }

    samplesUntilUpdate = untilUpdate;
    return true;
}
