#pragma once

#include "common/NumberText.h"

#include <cmath>
#include <optional>

namespace vornel
{
/** The number a user typed into a value box or a host's text field: leading blanks and a '+'
    skipped, a comma read as a decimal point ("1,5" is 1.5, as much of Europe writes it), text
    after the number ignored. Nothing when the text does not start with a finite number ("abc",
    "", "k", "nan"): what cannot be read leaves the value as it is. */
inline std::optional<double> typedNumber (const juce::String& text)
{
    const auto trimmed = text.trimStart().replaceCharacter (',', '.');
    const auto digits = trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;
    const auto number = digits.startsWithChar ('-') ? digits.substring (1) : digits;

    // A number starts with a digit, or a point and a digit: "inf", "nan" and "e5" are no numbers.
    const bool startsWithNumber = number.isNotEmpty()
                                  && (juce::CharacterFunctions::isDigit (number[0])
                                      || (number[0] == '.' && juce::CharacterFunctions::isDigit (number[1])));
    if (! startsWithNumber)
        return std::nullopt;

    const auto value = numberFromText (digits);
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

/** What follows the number of a typed value, without blanks: "kHz" for "2 kHz". */
inline juce::String unitAfterNumber (const juce::String& text)
{
    return text.trim().trimCharactersAtStart ("+-0123456789.,eE").trim();
}

/** A typed frequency in hertz. "2000", "2000 Hz", "2k" and "2 kHz" (any letter case) all mean
    2000: reading only the number turned "2k" into 2 Hz. Other text after the number is
    ignored, as it always was; nothing when no number starts the text. */
inline std::optional<double> hertzFromText (const juce::String& text)
{
    const auto number = typedNumber (text);
    if (! number.has_value())
        return std::nullopt;
    return *number * (unitAfterNumber (text).startsWithIgnoreCase ("k") ? 1000.0 : 1.0);
}

/** A typed time in milliseconds: "150" and "150 ms" mean 150, "1.5 s" and "1.5s" mean 1500;
    nothing when no number starts the text. */
inline std::optional<double> millisecondsFromText (const juce::String& text)
{
    const auto number = typedNumber (text);
    if (! number.has_value())
        return std::nullopt;
    return *number * (unitAfterNumber (text).startsWithIgnoreCase ("s") ? 1000.0 : 1.0);
}
} // namespace vornel
