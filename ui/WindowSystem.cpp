#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "ui/WindowSystem.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace vornel::ui
{
namespace
{
constexpr int kCheckIntervalMs = 15;

#if JUCE_LINUX || JUCE_BSD
::Display* openDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

/** Installed over the process's X error handler while JUCE's windowing is up; put back when JUCE
    shuts it down, before JUCE closes the display (objects deleted at shutdown go in the reverse
    order of their creation, and this one is made after the window system). */
class ClosedWindowLookups final : private juce::DeletedAtShutdown
{
public:
    static void install()
    {
        if (instance == nullptr)
            if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
                instance = new ClosedWindowLookups (display);
    }

private:
    explicit ClosedWindowLookups (::Display* display)
    {
        ownDisplay.store (display);
        previous = juce::X11Symbols::getInstance()->xSetErrorHandler (&handleError);
    }

    ~ClosedWindowLookups() override
    {
        // Another handler installed over this one keeps it: taking it out would take that one out too.
        auto* x = juce::X11Symbols::getInstance();
        const auto current = x->xSetErrorHandler (previous);
        if (current != &handleError)
            x->xSetErrorHandler (current);
        ownDisplay.store (nullptr);
        instance = nullptr;
    }

    // Any thread: Xlib calls the handler on the thread whose request failed.
    static int handleError (::Display* display, XErrorEvent* error)
    {
        constexpr unsigned char queryTree = 15; // X_QueryTree in the core protocol
        if (display == ownDisplay.load() && error->error_code == BadWindow && error->request_code == queryTree)
            return 0;
        return previous != nullptr ? previous (display, error) : 0;
    }

    static inline ClosedWindowLookups* instance = nullptr;
    static inline std::atomic<::Display*> ownDisplay { nullptr };
    static inline XErrorHandler previous = nullptr;
};
#endif
} // namespace

QueuedWindowEvents::QueuedWindowEvents()
{
    startTimer (kCheckIntervalMs);
}

QueuedWindowEvents::~QueuedWindowEvents() = default;

bool QueuedWindowEvents::anyWaiting()
{
#if JUCE_LINUX || JUCE_BSD
    if (auto* display = openDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
    }
#endif
    return false;
}

void QueuedWindowEvents::timerCallback()
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = openDisplay();
    if (display == nullptr || ! anyWaiting())
        return;

    // The loop's own handler for the display connection, as a host's run loop calls it when the
    // connection has bytes to read. Waking the loop with a message sent through the server was
    // not enough: any other round trip before the loop looked (a repaint checking its finished
    // paints, a focus check) read that message into the queue too, and the events waited on.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
#endif
}

bool holdWindowSize (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = openDisplay();
    if (display == nullptr || peer.getNativeHandle() == nullptr)
        return false;

    // The hints count physical pixels.
    const auto scale = peer.getPlatformScaleFactor();
    const auto bounds = peer.getBounds();
    const int width = juce::roundToInt (bounds.getWidth() * scale);
    const int height = juce::roundToInt (bounds.getHeight() * scale);

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    auto* hints = x->xAllocSizeHints();
    if (hints == nullptr)
        return false;

    // Position and size as JUCE gives them, with the smallest and largest size equal.
    hints->flags = USPosition | USSize | PMinSize | PMaxSize;
    hints->x = juce::roundToInt (bounds.getX() * scale);
    hints->y = juce::roundToInt (bounds.getY() * scale);
    hints->width = hints->min_width = hints->max_width = width;
    hints->height = hints->min_height = hints->max_height = height;
    x->xSetWMNormalHints (display, (::Window) peer.getNativeHandle(), hints);
    x->xFree (hints);
    x->xFlush (display);
    return true;
#else
    juce::ignoreUnused (peer);
    return false;
#endif
}

void ignoreLookupsOfClosedWindows()
{
#if JUCE_LINUX || JUCE_BSD
    ClosedWindowLookups::install();
#endif
}

bool canShowWindows()
{
    // JUCE opens the display when it first needs it; with none its list of screens stays empty.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace vornel::ui
