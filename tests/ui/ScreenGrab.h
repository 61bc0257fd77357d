#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vornel::test::ui
{
/** What the X server shows in an area of the screen, read back from the server: the picture a
    user sees, stale parts included. Empty when there is no display. */
juce::Image grabScreen (juce::Rectangle<int> area);
} // namespace vornel::test::ui
