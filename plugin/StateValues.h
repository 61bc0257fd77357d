#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

/** Readers for values kept in a saved state tree. A loaded tree holds every value as text from a
    host's project, so these read it the way the framework's conversions do but never produce a
    non-finite number and never overflow: "nan", "inf" or "1e999" count as a missing value, and an
    integer of too many digits saturates instead of wrapping. */
namespace vornel::state
{
/** The value as a number: text reads as the framework reads a double (text that is not a number
    reads as 0). Empty when the value is missing (void) or not finite. */
std::optional<double> readNumber (const juce::var& value);

/** readNumber rounded to float; empty as well when the float is not finite (1e300). */
std::optional<float> readFloat (const juce::var& value);

/** The value as an integer, read as the framework reads one (leading white space, an optional
    minus, decimal digits up to the first other character) and clamped to minValue..maxValue.
    A number that is not text is truncated towards zero. Empty when missing or not finite. */
std::optional<int> readInteger (const juce::var& value,
                                int minValue = std::numeric_limits<int>::min(),
                                int maxValue = std::numeric_limits<int>::max());

/** The value as a boolean as the framework reads one: a non-zero integer, or "true" or "yes" in
    any letter case. The fallback when the value is missing. */
bool readBoolean (const juce::var& value, bool fallback);
} // namespace vornel::state
