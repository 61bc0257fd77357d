#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vornel::ui
{
/** The font at the same size whose characters its face has no glyph for come from a system font
    that has one: a font already borrowed from when it has the character (so the characters of one
    name come from one font), else the first that fontconfig offers for sans-serif text.
    JUCE 7 on Linux draws such a character as the face's missing-glyph box: a preset name typed in
    another script would be a row of boxes. Text the face can draw is measured and drawn exactly as
    by the font itself. Elsewhere the system's own text drawing falls back by itself, and the font is
    returned as it is. A style change of the result (setBold, withStyle) leaves the fallback behind. */
juce::Font withFontFallback (const juce::Font& font);
} // namespace vornel::ui
