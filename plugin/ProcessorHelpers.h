#pragma once

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "dsp/Decibels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

// Small helpers the processor's source files share; nothing outside plugin/ includes this.
namespace vornel::processor
{
using vornel::decibels::trimGainFromDb;

inline float levelDb (float level) noexcept
{
    return level > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
}

/** Host input as the chain may take it: a NaN or an infinity becomes silence, sample by sample
    (a broken plug-in upstream or an uninitialised buffer must not poison every filter and
    envelope for good), and a finite sample beyond +80 dBFS is held there, so no gain, square or
    recurrence in any stage can overflow and a 20 Hz bell rings out in well under a second. The
    select is branch-free: the loop vectorises to a few instructions per four samples. */
inline void sanitiseInput (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    constexpr auto limit = 10000.0f;
    for (int ch = 0; ch < std::min (numChannels, buffer.getNumChannels()); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = samples[i];
            samples[i] = std::abs (x) < infinity ? std::clamp (x, -limit, limit) : 0.0f;
        }
    }
}

inline bool anySampleClips (const float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (std::abs (samples[i]) >= 1.0f)
            return true;
    return false;
}

template <typename T>
inline void storeRelaxed (T& field, T value) noexcept
{
    std::atomic_ref<T> (field).store (value, std::memory_order_relaxed);
}
} // namespace vornel::processor
