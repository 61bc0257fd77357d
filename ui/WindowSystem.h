#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vornel::ui
{
/** Makes the event loop handle window events that were read from the display but never handled.

    On X11, JUCE 7 handles window events only when the display connection has new bytes to read.
    A round trip made on the message thread (closing a menu or a dialog waits for the server) reads
    the events queued behind it, such as the exposure of the area the closed window covered: they
    then wait, unhandled, until the next mouse move, and the picture of the closed window stays on
    screen. Every few milliseconds this looks for such events and, when there are some, has the
    loop's handler for the display connection handle them all at once. Elsewhere it does nothing.
    Message thread only. */
class QueuedWindowEvents final : private juce::Timer
{
public:
    QueuedWindowEvents();
    ~QueuedWindowEvents() override;

    /** True when window events wait unhandled; the next timer tick handles them. */
    static bool anyWaiting();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (QueuedWindowEvents)
};

/** Tells the window manager that a top-level window keeps its size: its size hints say the
    smallest and largest sizes are both the size it has now. JUCE writes the window's hints again
    each time it places the window, so call this after every move or resize (and once shown).
    True when the hints were written (an X11 window on a display). */
bool holdWindowSize (juce::ComponentPeer& peer);

/** Keeps the process alive when a window JUCE asks the display about has just been destroyed.

    JUCE 7 asks about windows other programs own, in two steps with the display free in between:
    it asks which window holds the keyboard focus, then walks up from it to see whether it is one
    of ours (each time a component takes the focus or a window comes to the front), and it walks
    up from its own windows through the window manager's frames. A program closing its focused
    window, or the window manager dropping a frame, between the two steps makes the second fail
    with BadWindow. JUCE's own applications ignore such errors; in a plug-in or any other process
    the handler of the process decides, and Xlib's default one, like many hosts', ends it.

    From the first call until JUCE shuts its windowing down, that failure on JUCE's display is
    ignored (the walk then finds no window of ours, right for a window that is gone); every other
    error goes to the handler the process had before. Message thread only. */
void ignoreLookupsOfClosedWindows();

/** Whether this process can open windows: false with no display to show them on (no X server,
    or DISPLAY unset). */
bool canShowWindows();
} // namespace vornel::ui
