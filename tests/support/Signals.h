#pragma once

// Test signals and the measures taken on them, for stage, processor, preset and host tests alike.
// Signals are built in double and rounded to float once, unless a caller asks otherwise: several
// tests' bit-exact expectations and tolerances were set with a particular rounding, so the shared
// generators reproduce each one exactly instead of changing the signal under them.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace vornel::test
{
/** Where a sine's amplitude is applied: to the double-precision sine before its one rounding to
    float, or to the sine already rounded to float (a second rounding, a float product). */
enum class Scaling
{
    inDouble,
    inFloat
};

/** `numSamples` of `amplitude * sin (phase + 2 pi frequency n / rate)`. */
inline std::vector<float> sine (double frequency, double rate, int numSamples, double amplitude = 1.0,
                                double phase = 0.0, Scaling scaling = Scaling::inDouble)
{
    std::vector<float> out (static_cast<size_t> (std::max (0, numSamples)));
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto s = std::sin (2.0 * std::numbers::pi * frequency * static_cast<double> (i) / rate + phase);
        out[i] = scaling == Scaling::inDouble ? static_cast<float> (amplitude * s)
                                              : static_cast<float> (amplitude) * static_cast<float> (s);
    }
    return out;
}

/** Adds a sine that rises over `fadeSeconds` with a raised cosine, from sample `start` for
    `length` samples (to the end when negative); its phase starts at zero at `start`. */
inline void addFadedTone (std::vector<float>& v, double frequency, double amplitude, double rate, int start = 0,
                          int length = -1, double fadeSeconds = 0.05)
{
    const auto end = length < 0 ? static_cast<int> (v.size()) : std::min (static_cast<int> (v.size()), start + length);
    const auto fade = std::max (1.0, fadeSeconds * rate);
    for (int i = start; i < end; ++i)
    {
        const auto t = i - start;
        const auto ramp = t < fade ? 0.5 - 0.5 * std::cos (std::numbers::pi * t / fade) : 1.0;
        v[static_cast<size_t> (i)] += static_cast<float> (amplitude * ramp * std::sin (2.0 * std::numbers::pi * frequency * t / rate));
    }
}

/** White noise, uniform in [-amplitude, amplitude), from a Mersenne Twister seeded with `seed`. */
inline std::vector<float> noise (int numSamples, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out (static_cast<size_t> (std::max (0, numSamples)));
    for (auto& v : out)
        v = dist (rng);
    return out;
}

/** Fills every channel in turn with uniform noise in [-amplitude, amplitude) from `rng`. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& rng, float amplitude)
{
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, dist (rng));
}

/** Uniform noise on every channel, one channel after the other from one generator. */
inline juce::AudioBuffer<float> noiseBuffer (int channels, int length, float amplitude, unsigned seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    std::mt19937 rng (seed);
    fillNoise (buffer, rng, amplitude);
    return buffer;
}

/** A uniform generator in [-1, 1) that gives the same numbers with every standard library, for
    inputs whose outputs are kept as recordings. */
struct PortableNoise
{
    std::uint32_t state;

    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }
};

/** Pink noise (Kellett's filter bank on white noise), scaled to exactly `rmsDb` dBFS RMS on each
    channel; every channel has its own seed. */
inline juce::AudioBuffer<float> pinkNoise (int channels, int length, double rmsDb)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
    {
        std::mt19937 rng (1234u + static_cast<unsigned> (ch));
        std::uniform_real_distribution<double> white (-1.0, 1.0);
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        std::vector<double> pink (static_cast<size_t> (length));
        double power = 0.0;
        for (auto& v : pink)
        {
            const auto w = white (rng);
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
            b6 = w * 0.115926;
            power += v * v;
        }
        const auto scale = std::pow (10.0, rmsDb / 20.0) / std::sqrt (power / length);
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, static_cast<float> (pink[static_cast<size_t> (i)] * scale));
    }
    return buffer;
}

/** A buffer whose channels are the given signals (all of one length). */
inline juce::AudioBuffer<float> toBuffer (const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()),
                                     channels.empty() ? 0 : static_cast<int> (channels.front().size()));
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, channels[static_cast<size_t> (ch)].data(), buffer.getNumSamples());
    return buffer;
}

/** A buffer with the same signal on each of `numChannels` channels. */
inline juce::AudioBuffer<float> toBuffer (const std::vector<float>& samples, int numChannels)
{
    return toBuffer (std::vector<std::vector<float>> (static_cast<size_t> (numChannels), samples));
}

/** A constant `value` on every sample: DC. */
inline juce::AudioBuffer<float> dc (int channels, int length, float value)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, length);
    return buffer;
}

/** A copy with every sample negated. */
inline std::vector<float> negated (std::vector<float> v)
{
    for (auto& x : v)
        x = -x;
    return v;
}

//==============================================================================
// Measures, in double precision. A level of silence reads -300 dB rather than minus infinity.

inline double gainDb (double gain) { return 20.0 * std::log10 (gain); }

/** RMS level in dBFS of samples [from, to). */
inline double rmsDb (const float* samples, int from, int to)
{
    double power = 0.0;
    for (int i = from; i < to; ++i)
        power += static_cast<double> (samples[i]) * samples[i];
    return 10.0 * std::log10 (power / (to - from) + 1.0e-30);
}

inline double rmsDb (const std::vector<float>& v, size_t from, size_t to)
{
    return rmsDb (v.data(), static_cast<int> (from), static_cast<int> (to));
}

inline double rmsDb (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    return rmsDb (b.getReadPointer (channel), from, to);
}

/** RMS level in dBFS of samples [from, to) of every channel taken together. */
inline double rmsDb (const juce::AudioBuffer<float>& b, int from, int to)
{
    double power = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            power += static_cast<double> (b.getSample (ch, i)) * b.getSample (ch, i);
    return 10.0 * std::log10 (power / (static_cast<double> (b.getNumChannels()) * (to - from)) + 1.0e-30);
}

/** Peak level in dBFS of samples [from, to) of one channel, or of all when `channel` is -1. */
inline double peakDb (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double peak = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        if (channel < 0 || ch == channel)
            for (int i = from; i < to; ++i)
                peak = std::max (peak, static_cast<double> (std::abs (b.getSample (ch, i))));
    return 20.0 * std::log10 (peak + 1.0e-30);
}

/** Amplitude of the component at `frequency` in samples [from, to), by correlation with a sine
    and a cosine whose phase counts from sample 0. */
inline double toneAmplitude (const float* samples, int from, int to, double frequency, double rate)
{
    double s = 0.0, c = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double w = 2.0 * std::numbers::pi * frequency * static_cast<double> (i) / rate;
        s += samples[i] * std::sin (w);
        c += samples[i] * std::cos (w);
    }
    return 2.0 * std::sqrt (s * s + c * c) / static_cast<double> (to - from);
}

/** The same from sample `from` to the end. */
inline double toneAmplitude (const std::vector<float>& v, size_t from, double frequency, double rate)
{
    return toneAmplitude (v.data(), static_cast<int> (from), static_cast<int> (v.size()), frequency, rate);
}

inline double toneAmplitude (const juce::AudioBuffer<float>& b, int channel, int from, double frequency, double rate)
{
    return toneAmplitude (b.getReadPointer (channel), from, b.getNumSamples(), frequency, rate);
}

/** The largest sample-to-sample step in [from, to): a click shows as a step far above the
    signal's own slope. */
inline float largestStep (const float* samples, int from, int to)
{
    float step = 0.0f;
    for (int i = std::max (from, 1); i < to; ++i)
        step = std::max (step, std::abs (samples[i] - samples[i - 1]));
    return step;
}

inline float largestStep (const std::vector<float>& v, size_t from, size_t to)
{
    return largestStep (v.data(), static_cast<int> (from), static_cast<int> (to));
}

inline float largestStep (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    return largestStep (b.getReadPointer (channel), from, to);
}

/** True when both buffers hold the same samples, bit for bit (NaN never equals). */
inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! (a.getSample (ch, i) == b.getSample (ch, i)))
                return false;
    return true;
}
} // namespace vornel::test
