// Alone in its file: the X headers' macros (None, Status...) clash with JUCE's other modules.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/ClosingWindow.h"

namespace vornel::test::ui
{
namespace
{
WindowClosingDuringFocusQuery* armed = nullptr;
juce::X11Symbols::XGetInputFocus realQueryFocus = nullptr;
} // namespace

WindowClosingDuringFocusQuery::WindowClosingDuringFocusQuery()
{
    jassert (armed == nullptr);
    auto* x = juce::X11Symbols::getInstance();
    auto* own = juce::XWindowSystem::getInstance()->getDisplay();
    if (own == nullptr)
        return;
    auto* other = x->xOpenDisplay (DisplayString (own));
    if (other == nullptr)
        return;
    otherProgram = other;

    // Placed by itself (no window manager frame), so it can take the focus at once.
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    const auto root = x->xRootWindow (other, x->xDefaultScreen (other));
    window = x->xCreateWindow (other, root, 1500, 900, 40, 40, 0, CopyFromParent, InputOutput, nullptr,
                               CWOverrideRedirect, &attributes);
    x->xMapWindow (other, (::Window) window);
    x->xSync (other, False);

    armed = this;
    realQueryFocus = x->xGetInputFocus;
    x->xGetInputFocus = [] (::Display* display, ::Window* focus, int* revertTo) {
        auto* self = armed;
        if (self == nullptr || self->closed)
        {
            realQueryFocus (display, focus, revertTo);
            return;
        }

        // The other program takes the focus; the server has done so before it answers JUCE.
        auto* symbols = juce::X11Symbols::getInstance();
        auto* otherDisplay = static_cast<::Display*> (self->otherProgram);
        symbols->xSetInputFocus (otherDisplay, self->window, RevertToPointerRoot, CurrentTime);
        symbols->xSync (otherDisplay, False);
        realQueryFocus (display, focus, revertTo);

        // Then it closes that window before JUCE's next request.
        if (*focus == self->window)
        {
            symbols->xDestroyWindow (otherDisplay, self->window);
            symbols->xSync (otherDisplay, False);
            self->closed = true;
        }
    };
}

WindowClosingDuringFocusQuery::~WindowClosingDuringFocusQuery()
{
    auto* x = juce::X11Symbols::getInstance();
    if (armed == this)
    {
        x->xGetInputFocus = realQueryFocus;
        armed = nullptr;
    }
    if (auto* other = static_cast<::Display*> (otherProgram))
    {
        if (window != 0 && ! closed)
            x->xDestroyWindow (other, (::Window) window);
        x->xCloseDisplay (other);
    }
}
} // namespace vornel::test::ui
