#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vornel::test::ui
{
/** What the X server shows in an area of the screen, read back from the server: the picture a
    user sees, stale parts included. Empty when there is no display. */
juce::Image grabScreen (juce::Rectangle<int> area);

/** Writes a picture to $VORNEL_SAVE_SCREENS/<name>.png when that is set, to look at by eye. */
void saveForViewing (const juce::Image& image, const juce::String& name);
} // namespace vornel::test::ui
