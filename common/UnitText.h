#pragma once

#include "common/NumberText.h"

namespace vornel
{
/** What follows the number of a typed value, without blanks: "kHz" for "2 kHz". */
inline juce::String unitAfterNumber (const juce::String& text)
{
    return text.trim().trimCharactersAtStart ("+-0123456789.eE").trim();
}

/** A typed frequency in hertz. "2000", "2000 Hz", "2k" and "2 kHz" (any letter case) all mean
    2000: reading only the number turned "2k" into 2 Hz. Other text after the number is
    ignored, as it always was. */
inline double hertzFromText (const juce::String& text)
{
    return numberFromText (text) * (unitAfterNumber (text).startsWithIgnoreCase ("k") ? 1000.0 : 1.0);
}

/** A typed time in milliseconds: "150" and "150 ms" mean 150, "1.5 s" and "1.5s" mean 1500. */
inline double millisecondsFromText (const juce::String& text)
{
    const auto unit = unitAfterNumber (text);
    return numberFromText (text) * (unit.startsWithIgnoreCase ("s") ? 1000.0 : 1.0);
}
} // namespace vornel
