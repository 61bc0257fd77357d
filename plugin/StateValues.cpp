/*
 * Turns values from a loaded state tree into optional numbers, integers and booleans without
 * producing non-finite results or overflowing. readNumber is the base for readFloat and for
 * readInteger's non-text, non-integer case. A local digit reader handles text for both readInteger
 * and readBoolean.
 */
#include "common/NumberText.h"
#include "plugin/StateValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vornel::state
{
namespace
{
/** The framework's integer reading of a text, saturating at +/- 2^62 instead of wrapping
        (its own reader negates INT_MIN and wraps long digit runs). */
int64_t readIntegerText (const juce::String& text)
{
    // Once the magnitude reaches limit/10, every further digit sets it to the limit. A run of 30
    // nines reads as 2^62, and readInteger then clamps it.
    constexpr int64_t limit = int64_t { 1 } << 62;

    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    int64_t magnitude = 0;

    // Stops at the first non-digit: "12abc" reads 12, while "abc", "-" and "+5" all read 0.
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        magnitude = magnitude >= limit / 10 ? limit : magnitude * 10 + (int64_t) (c - '0');

    return negative ? -magnitude : magnitude;
}
} // namespace

std::optional<double> readNumber (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return std::nullopt;

    const auto number = vornel::numberFromVar (value);

    if (! std::isfinite (number))
        return std::nullopt;

    return number;
}

std::optional<float> readFloat (const juce::var& value)
{
    const auto number = readNumber (value);

    if (! number.has_value())
        return std::nullopt;

    // A finite double can overflow float: 1e300 becomes infinite and reads as empty.
    const auto narrowed = static_cast<float> (*number);

    if (! std::isfinite (narrowed))
        return std::nullopt;

    return narrowed;
}

std::optional<int> readInteger (const juce::var& value, int minValue, int maxValue)
{
    if (value.isVoid() || value.isUndefined())
        return std::nullopt;

    // Text never gives an empty result. readInteger of "99999999999" with range 0..10 gives 10.
    if (value.isString())
    {
        const auto read = readIntegerText (value.toString());
        return static_cast<int> (std::clamp (read, (int64_t) minValue, (int64_t) maxValue));
    }

    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<int> (std::clamp (static_cast<int64_t> (static_cast<juce::int64> (value)), (int64_t) minValue, (int64_t) maxValue));

    const auto number = readNumber (value);

    if (! number.has_value())
        return std::nullopt;

    // Truncates first, then clamps as a double before the cast, so -2.7 gives -2 and 1e20 gives
    // maxValue without overflowing int.
    return static_cast<int> (std::clamp (std::trunc (*number), (double) minValue, (double) maxValue));
}

bool readBoolean (const juce::var& value, bool fallback)
{
    if (value.isVoid() || value.isUndefined())
        return fallback;

    if (value.isString())
    {
        const auto text = value.toString();
        // Only the integer prefix counts, so "0.5" is false and " yes " is true after trimming.
        return readIntegerText (text) != 0
               || text.trim().equalsIgnoreCase ("true")
               || text.trim().equalsIgnoreCase ("yes");
    }

    if (value.isDouble())
    {
        const auto number = readNumber (value);
        // A non-finite double falls back instead of counting as non-zero.
        return number.has_value() ? *number != 0.0 : fallback;
    }

    return static_cast<bool> (value);
}
} // namespace vornel::state
