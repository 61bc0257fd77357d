#pragma once

#include <algorithm>
#include <atomic>

/** Reading the parameter store's raw values on the audio thread. */
namespace vornel::rawparameter
{
/** The value behind a raw parameter pointer, or the fallback where none was bound. */
inline float readRaw (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

/** A percentage as a fraction clamped to 0..1. */
inline float fractionFromPercent (float percent) noexcept
{
    return std::clamp (percent * 0.01f, 0.0f, 1.0f);
}
} // namespace vornel::rawparameter
