#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

namespace vornel
{
/** The number at the start of a text, read as JUCE's String::getDoubleValue reads it (leading
    blanks and a '+' skipped, trailing text ignored), but without its integer overflow on huge
    exponents, so saved states and preset files are safe to read. A value beyond the double range
    comes back infinite, one too small for it as zero; a text that starts with no number gives
    nothing. */
inline std::optional<double> leadingNumber (const juce::String& text) noexcept
{
    const auto utf8 = text.toStdString();
    const char* first = utf8.data();
    const char* last = first + utf8.size();

    while (first != last && (*first == ' ' || *first == '\t' || *first == '\n' || *first == '\r'))
        ++first;
    if (first != last && *first == '+')
        ++first;

    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value);

    if (error == std::errc::result_out_of_range)
    {
        // from_chars leaves the value alone here: tell overflow from underflow by the exponent.
        const bool negative = first != last && *first == '-';
        const auto text_ = std::string (first, end);
        const auto e = text_.find_first_of ("eE");
        const bool tiny = e != std::string::npos && e + 1 < text_.size() && text_[e + 1] == '-';
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }

    if (error != std::errc())
        return std::nullopt;
    return value;
}

/** leadingNumber, with 0 for a text that starts with no number (as the framework reads it). */
inline double numberFromText (const juce::String& text) noexcept
{
    return leadingNumber (text).value_or (0.0);
}

/** A var's number: numbers and booleans as they are, text through numberFromText. */
inline double numberFromVar (const juce::var& value) noexcept
{
    return value.isString() ? numberFromText (value.toString()) : static_cast<double> (value);
}

/** A parameter's plain value as a saved state, a user preset file and pasted preset text all
    read it: the var's number (numberFromVar), narrowed to float. A number that is infinite or too
    large for a float ("inf", 1e400, -1e39) becomes the largest float of its sign, so that the
    parameter's own range then gives its nearest legal value, the end of the range. NaN and a
    missing value (void, JSON null) give nothing: the value counts as missing. */
inline std::optional<float> parameterValueFromVar (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return std::nullopt;

    const auto number = numberFromVar (value);

    if (std::isnan (number))
        return std::nullopt;

    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
    return static_cast<float> (std::clamp (number, -largest, largest));
}
} // namespace vornel
