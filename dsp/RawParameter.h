#pragma once

#include <algorithm>

/** Parameter values in the units the stages use. */
namespace vornel::rawparameter
{
/** A percentage as a fraction clamped to 0..1. */
inline float fractionFromPercent (float percent) noexcept
{
    return std::clamp (percent * 0.01f, 0.0f, 1.0f);
}
} // namespace vornel::rawparameter
