// Alone in its file: the X headers' macros (None, Status...) clash with JUCE's other modules.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/HostWindow.h"

#include <cstring>

namespace vornel::test::ui
{
namespace
{
::Display* jucesDisplay()
{
    // This is JUCE's own display connection. The constructor opens a second connection to the same
    // server, so the host window's events go to that connection and not to JUCE's event handling.
    return juce::XWindowSystem::getInstance()->getDisplay();
}

::Atom atom (::Display* d, const char* name)
{
    // Passing False for only_if_exists makes the server create the atom if it does not exist yet,
    // so this call always yields an atom.
    return juce::X11Symbols::getInstance()->xInternAtom (d, name, False);
}

// X event types, which JUCE's headers take away as names.
constexpr int keyPressEvent = 2;
constexpr int buttonPressEvent = 4;

// Runs JUCE's message loop for the given time, so JUCE's windows, this class's timer and any other
// timers keep being served while a caller waits.
void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

HostWindow::HostWindow (juce::Point<int> topLeft, int width, int height, int controlsHeight)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* own = jucesDisplay();
    if (own == nullptr)
        return;
    // DisplayString gives the name JUCE's connection was opened with, so both connections reach
    // the same X server and screen.
    auto* d = x->xOpenDisplay (DisplayString (own));
    if (d == nullptr)
        return;
    display = d;
    const auto root = x->xRootWindow (d, x->xDefaultScreen (d));

    XSetWindowAttributes attributes {};
    attributes.background_pixel = 0x404040;
    attributes.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask;
    window = x->xCreateWindow (d, root, topLeft.x, topLeft.y, (unsigned) width, (unsigned) height, 0, CopyFromParent,
                               InputOutput, nullptr, CWBackPixel | CWEventMask, &attributes);

    // The keyboard's place while the host has it, as GTK keeps one in every top-level window.
    attributes.event_mask = KeyPressMask | FocusChangeMask;
    // Placed at -1,-1 with a size of 1x1 and no output, it takes the keyboard without being seen;
    // its key presses reach this connection like the top-level window's.
    focusWindow = x->xCreateWindow (d, window, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, nullptr, CWEventMask, &attributes);
    x->xMapWindow (d, focusWindow);

    // The area the plug-in's window goes into, below the host's own controls.
    attributes.background_pixel = 0;
    // The container starts controlsHeight pixels down. For example, a height of 300 with 40 pixels
    // of controls gives a 260-pixel area at y 40, and clicks above it land on the top-level window
    // itself.
    container = x->xCreateWindow (d, window, 0, controlsHeight, (unsigned) width, (unsigned) (height - controlsHeight), 0,
                                  CopyFromParent, InputOutput, nullptr, CWBackPixel, &attributes);
    x->xMapWindow (d, container);

    const char* title = "Host";
    x->xChangeProperty (d, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*> (title),
                        (int) std::strlen (title));
    ::Atom protocols[] { atom (d, "WM_TAKE_FOCUS"), atom (d, "WM_DELETE_WINDOW") };
    // Listing WM_TAKE_FOCUS while the input hint is True asks the window manager both to set the
    // focus and to send the WM_TAKE_FOCUS message that serviceEvents answers.
    x->xChangeProperty (d, window, atom (d, "WM_PROTOCOLS"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*> (protocols), 2);
    if (auto* hints = x->xAllocWMHints())
    {
        hints->flags = InputHint;
        hints->input = True;
        x->xSetWMHints (d, window, hints);
        x->xFree (hints);
    }
    // Placed where asked, as a host restoring its window's place is.
    if (auto* sizeHints = x->xAllocSizeHints())
    {
        // USPosition marks the position as the user's own choice, so the window manager keeps the
        // given place rather than choosing one.
        sizeHints->flags = USPosition | PPosition;
        sizeHints->x = topLeft.x;
        sizeHints->y = topLeft.y;
        x->xSetWMNormalHints (d, window, sizeHints);
        x->xFree (sizeHints);
    }
    x->xMapRaised (d, window);
    // Makes sure the server has handled every request before the wait below polls the map state.
    x->xSync (d, False);
    // Events on this connection are only read by serviceEvents, so they are serviced every 5 ms
    // from here on.
    startTimer (5);

    // Waits at most 10 seconds. If the window never becomes viewable, ready stays false.
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (! ready && juce::Time::getMillisecondCounter() < end)
    {
        pumpFor (10);
        XWindowAttributes state {};
        ready = x->xGetWindowAttributes (d, window, &state) != 0 && state.map_state == IsViewable;
    }
}

HostWindow::~HostWindow()
{
    // The timer is stopped first, so serviceEvents cannot run against a display that is about to
    // be closed.
    stopTimer();
    if (auto* d = static_cast<::Display*> (display))
    {
        auto* x = juce::X11Symbols::getInstance();
        // Destroying the top-level window also destroys its subwindows, the focus window and the
        // container among them.
        x->xDestroyWindow (d, window);
        x->xCloseDisplay (d);
    }
}

void* HostWindow::parentHandle() const noexcept
{
    // The X window id is handed over as a pointer, the form addToDesktop takes for a native
    // parent.
    return reinterpret_cast<void*> (container);
}

void HostWindow::embed (juce::Component& wrapper)
{
    wrapper.setTopLeftPosition (0, 0);
    // Style flags 0 with a native parent make the component's peer a child window of the
    // container, at its top-left corner.
    wrapper.addToDesktop (0, parentHandle());
    wrapper.setVisible (true);
}

void HostWindow::timerCallback()
{
    serviceEvents();
}

void HostWindow::serviceEvents()
{
    auto* d = static_cast<::Display*> (display);
    if (d == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    // Drains every queued event on each tick, so none wait for the next timer call.
    while (x->xPending (d) > 0)
    {
        XEvent event {};
        x->xNextEvent (d, &event);
        // Key presses are counted whichever of this connection's windows received them.
        if (event.type == keyPressEvent)
            ++keys;
        else if (event.type == ClientMessage && event.xclient.data.l[0] == (long) atom (d, "WM_TAKE_FOCUS"))
        // As GTK does, at the time the window manager names: a later focus change stands.
        {
            // The focus is only taken when it lies outside this window's tree. A plug-in window
            // inside the container that holds the keyboard keeps it.
            if (! holdsKeyboard())
                x->xSetInputFocus (d, focusWindow, RevertToParent, (::Time) event.xclient.data.l[1]);
        }
        else if (event.type == buttonPressEvent && event.xbutton.window == window)
            x->xSetInputFocus (d, focusWindow, RevertToParent, event.xbutton.time);
    }
    // Sends any focus requests to the server now, rather than leaving them buffered until the next
    // call.
    x->xFlush (d);
}

bool HostWindow::holdsKeyboard() const
{
    auto* d = static_cast<::Display*> (display);
    auto* x = juce::X11Symbols::getInstance();
    ::Window focused = 0;
    int revert = 0;
    x->xGetInputFocus (d, &focused, &revert);
    // The host's window or any window inside it, the plug-in's among them.
    for (auto w = focused; w != 0 && w != PointerRoot;)
    {
        // Climbs from the focused window through its parents. For example, a focused plug-in
        // window gives container, then window, which returns true. Reaching a child of the root
        // without a match gives false.
        if (w == window)
            return true;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        // A failed query, such as for a window that no longer exists, counts as not holding the
        // keyboard.
        if (x->xQueryTree (d, w, &root, &parent, &children, &count) == 0)
            return false;
        // xQueryTree allocates the child list, so it is freed on every step of the climb.
        if (children != nullptr)
            x->xFree (children);
        if (parent == root)
            return false;
        w = parent;
    }
    return false;
}

bool HostWindow::clickOwnControls()
{
    auto* d = static_cast<::Display*> (display);
    auto* x = juce::X11Symbols::getInstance();
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    // Gets the window's origin in root coordinates. The pointer then goes 20 pixels right of and
    // below that origin, which is within the host's controls when controlsHeight is above 20.
    x->xTranslateCoordinates (d, window, x->xRootWindow (d, x->xDefaultScreen (d)), 0, 0, &rootX, &rootY, &child);
    if (! xdotool ({ "mousemove", juce::String (rootX + 20), juce::String (rootY + 20) }) || ! xdotool ({ "click", "1" }))
        return false;
    // Done once the host has the keyboard: a key now reaches it.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        pumpFor (10);
        ::Window focused = 0;
        int revert = 0;
        x->xGetInputFocus (d, &focused, &revert);
        // Succeeds only when the focus is on the focus window itself. The timer's serviceEvents
        // sets it there on the button press while pumpFor runs.
        if (focused == focusWindow)
            return true;
    }
    return false;
}

std::optional<juce::Rectangle<int>> HostWindow::serverScreenBounds (juce::Component& c)
{
    auto* peer = c.getPeer();
    auto* d = jucesDisplay();
    if (peer == nullptr || d == nullptr)
        return std::nullopt;
    auto* x = juce::X11Symbols::getInstance();
    // JUCE's own connection is used here, so it is held under JUCE's X lock.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    const auto root = x->xRootWindow (d, x->xDefaultScreen (d));
    if (! x->xTranslateCoordinates (d, (::Window) peer->getNativeHandle(), root, 0, 0, &rootX, &rootY, &child))
        return std::nullopt;
    // The component's area in its peer's coordinates, shifted by the peer's origin on the server.
    // For example, a peer at (500,300) and a component at (10,10) of size 120x24 give
    // (510,310,120,24).
    return peer->getComponent().getLocalArea (&c, c.getLocalBounds()).translated (rootX, rootY);
}

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    // Stream flags 0 capture none of the child's output; only its exit code is read.
    if (! process.start (command, 0))
        return false;
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    // Waits at most 10 seconds, running the message loop meanwhile. A process still running after
    // that counts as a failure.
    while (process.isRunning() && juce::Time::getMillisecondCounter() < end)
        pumpFor (5);
    return ! process.isRunning() && process.getExitCode() == 0;
}

bool realClick (juce::Component& c, std::optional<juce::Point<int>> where)
{
    const auto area = HostWindow::serverScreenBounds (c);
    if (! area.has_value())
        return false;
    // `where` is measured from the component's top-left corner, and the default is its centre.
    // With an area at (510,310) of size 120x24, the centre (60,12) gives the point (570,322).
    const auto point = area->getTopLeft() + where.value_or (c.getLocalBounds().getCentre());
    // Moved first and clicked after a pause, as a hand does: the crossing is handled by then.
    if (! xdotool ({ "mousemove", juce::String (point.x), juce::String (point.y) }))
        return false;
    pumpFor (60);
    if (! xdotool ({ "click", "1" }))
        return false;
    // Gives the click's events time to reach JUCE and be handled before the caller checks their
    // effect.
    pumpFor (80);
    return true;
}
} // namespace vornel::test::ui
