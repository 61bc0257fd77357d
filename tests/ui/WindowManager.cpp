// Alone in its file: the X headers' macros (None, Status...) clash with JUCE's other modules.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/WindowManager.h"

#include "ui/WindowSystem.h"

#include <cstring>
#include <functional>

namespace vornel::test::ui
{
namespace
{
bool pumpUntilHolds (const std::function<bool()>& condition, juce::uint32 end)
{
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

::Atom atom (::Display* display, const char* name)
{
    return juce::X11Symbols::getInstance()->xInternAtom (display, name, False);
}

/** A UTF-8 text property of a window, read from the server now. */
juce::String textProperty (::Display* display, ::Window window, const char* name)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    ::Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    juce::String text;
    if (x->xGetWindowProperty (display, window, atom (display, name), 0, 1024, False, AnyPropertyType, &type,
                               &format, &count, &remaining, &data)
            == Success
        && data != nullptr)
    {
        if (format == 8)
            text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
        x->xFree (data);
    }
    return text;
}
} // namespace

bool waitForWindowManager (juce::Component& window, int timeoutMilliseconds)
{
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (peer == nullptr || display == nullptr)
        return false;

    const auto handle = (::Window) peer->getNativeHandle();
    static int round = 0;
    const auto token = "vornel-window-manager-round-" + juce::String (++round);
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x = juce::X11Symbols::getInstance();
        const auto utf8 = token.toRawUTF8();
        x->xChangeProperty (display, handle, atom (display, "_NET_WM_ICON_NAME"), atom (display, "UTF8_STRING"), 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*> (utf8), (int) std::strlen (utf8));
        x->xFlush (display);
    }

    // Reading the answer also reads every event sent before it, into a queue the message loop
    // handles only when more bytes arrive: this has them handled until that queue is empty.
    const vornel::ui::QueuedWindowEvents handleQueued;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    return pumpUntilHolds ([&] { return textProperty (display, handle, "_NET_WM_VISIBLE_ICON_NAME").startsWith (token); }, end)
           && pumpUntilHolds ([] { return ! vornel::ui::QueuedWindowEvents::anyWaiting(); }, end);
}

bool settleOnScreen (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;

    // Paints now unless a paint is still on its way to the server, and then there is a picture.
    window.repaint();
    peer->performAnyPendingRepaintsNow();
    return waitForWindowManager (window);
}

bool activateAsAClickDoes (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;

    // One request: each one the window manager carries out raises the frame once more.
    window.toFront (true);
    if (! settleOnScreen (window))
        return false;

    const auto end = juce::Time::getMillisecondCounter() + 20000;
    return pumpUntilHolds ([peer] { return peer->isFocused() && juce::Process::isForegroundProcess(); }, end);
}
} // namespace vornel::test::ui
