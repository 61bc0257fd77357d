#pragma once

#include <juce_graphics/juce_graphics.h>

/** How a preset name is shown on screen: in the header, the preset menu and the boxes. */
namespace vornel::ui
{
/** The name with every control character (C0, DEL, C1) as a blank: a tab or U+0001 would be
    drawn as a wide gap or a box, a line feed would add a line. The name itself is kept as typed. */
juce::String withControlCharactersAsBlanks (const juce::String& name);

/** The name as it fits maxWidth in font: whole when it does and holds at most maxCharacters,
    else shortened in the middle with an ellipsis, so names that start alike and end apart still
    look apart. Control characters are shown as blanks. Keeps at least one character of each end. */
juce::String shortenedInMiddle (const juce::String& name, const juce::Font& font, float maxWidth, int maxCharacters);
} // namespace vornel::ui
