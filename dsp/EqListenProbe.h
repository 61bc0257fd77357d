#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Band listen: a narrow band-pass (Q 8, +12 dB) of the equaliser slot's input, centred on the
    listened band's frequency, which the slot crossfades in over its own output. The centre glides
    in log frequency (30 ms time constant) and the crossfade lasts 15 ms at the chain rate.
    Runs in double precision; owns no buffers (the caller hands it a 3-channel work buffer). */
class EqListenProbe
{
public:
    /** Filters the slot's input into channels 0 and 1 of out and writes the crossfade gain of every
        sample into channel 2. Returns true while the probe is audible or still fading out (the
        caller then blends), false once it is off and silent (nothing is written). */
    bool render (const float* const* channels,
                 int numChannels,
                 int numSamples,
                 double sampleRate,
                 float frequency,
                 bool active,
                 juce::AudioBuffer<float>& out) noexcept;

    /** Back to silence with empty filter state; coefficients and the centre frequency stay. */
    void clear() noexcept;

    /** +12 dB, the probe's make-up over the 0 dB-peak band-pass. */
    static constexpr double outputGain = 3.981071705534973;

    double state[2][2] {};
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    double designRate = 0.0;
    double logFrequency = 0.0;
    float fadeGain = 0.0f;
    int samplesUntilUpdate = 0;
};
