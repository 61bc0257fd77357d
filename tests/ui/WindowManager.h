#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vornel::test::ui
{
/** Waits until the window manager has handled every request this process made about a window so
    far (showing it, placing it, raising it, giving it the focus), and the message loop has handled
    the window events that work sent back, such as the restacking of the window's frame.

    Why: JUCE 7 on X11 closes an open menu whenever the frame around a window of the process is
    moved, resized or restacked, as when the user drags the window. A busy window manager that
    raises a window late closes a menu opened meanwhile; a user's click reaches the window only
    after the window manager has raised and focused it, so the user never sees that.

    How: the window manager handles a window's events in order, so once it has answered a change
    made now, it has handled every earlier one. The change is the window's icon name; the answer
    is the window manager's copy of it (_NET_WM_VISIBLE_ICON_NAME, which openbox writes at every
    change). False when no answer comes in time (another window manager, or none). */
bool waitForWindowManager (juce::Component& window, int timeoutMilliseconds = 20000);

/** Paints the window now and then waits for the window manager as above. JUCE 7 on X11 moves a
    window to the place it already has at its first paint, and again at the first paint after
    three seconds without one (it lets its picture go then); the window manager answers such a
    move with a configure event, and that closes an open menu of a window with a title bar. Call
    this after showing a window and before opening a menu from it, as a user's pointer coming
    over the window would have had it painted long before the click. */
bool settleOnScreen (juce::Component& window);

/** Brings a window on the desktop to the front with the keyboard focus, as a user's click into it
    does, and returns once the window manager has done so: nothing it does later moves the
    window, and the process is the active application. False when that never comes. */
bool activateAsAClickDoes (juce::Component& window);
} // namespace vornel::test::ui
