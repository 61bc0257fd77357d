#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vornel::test::ui
{
/** A window of another program that takes the keyboard focus and closes at the worst moment for
    JUCE: right after the display has told JUCE that it holds the focus, before JUCE asks for its
    parent to see whether it is one of JUCE's own. This happens on a real desktop whenever a
    program closes its focused window (or the window manager a frame) as a plug-in window takes
    the focus; here the moment is made exact by catching the next focus query on JUCE's display.
    Message thread only; one at a time. */
class WindowClosingDuringFocusQuery
{
public:
    WindowClosingDuringFocusQuery();
    ~WindowClosingDuringFocusQuery();

    /** True once the window was closed between JUCE's focus query and what follows it. */
    bool closedDuringQuery() const { return closed; }

    /** False when no second connection to the display could be opened. */
    bool isReady() const { return window != 0; }

private:
    void* otherProgram = nullptr; // its own connection to the display
    unsigned long window = 0;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE (WindowClosingDuringFocusQuery)
};
} // namespace vornel::test::ui
