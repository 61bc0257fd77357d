// Window events that a round trip read from the display but the event loop never handled: the
// exposure a closed menu leaves behind waits like this. Alone in its file: the X headers' macros
// clash with JUCE's other modules.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/WindowManager.h"
#include "ui/WindowSystem.h"

namespace
{
struct PaintCounter final : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        ++paints;
    }

    int paints = 0;
};

void roundTrip()
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (juce::XWindowSystem::getInstance()->getDisplay(), False);
}

/** Round trips one after another for a while, each in a message the one before posted, as repaints
    that keep checking their finished paints make them: every timer still runs, but each round
    trip reads whatever the server sent into the queue, and the loop does not look at the
    connection again until they stop. Returns whether the window was painted by then. */
bool paintedDuringRoundTrips (PaintCounter& window, int before, int milliseconds)
{
    struct State
    {
        juce::uint32 end;
        bool done = false, painted = false;
    };
    auto state = std::make_shared<State>();
    state->end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    std::function<void()> step;
    step = [state, &window, before, &step] {
        roundTrip();
        if (juce::Time::getMillisecondCounter() < state->end)
        {
            juce::MessageManager::callAsync (step);
            return;
        }
        state->painted = window.paints > before;
        state->done = true;
    };
    juce::MessageManager::callAsync (step);
    while (! state->done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return state->painted;
}
} // namespace

TEST (QueuedWindowEvents, AnExposureReadByARoundTripIsPaintedWhileOtherRoundTripsGoOn)
{
    PaintCounter window;
    window.setBounds (300, 200, 160, 120);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (vornel::test::ui::settleOnScreen (window));
    ASSERT_FALSE (vornel::ui::QueuedWindowEvents::anyWaiting());

    const vornel::ui::QueuedWindowEvents queued;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        const auto before = window.paints;
        {
            // The whole window exposed (as when a window above it closes); the round trip reads
            // that event into the queue and nothing more comes to wake the loop.
            auto* display = juce::XWindowSystem::getInstance()->getDisplay();
            juce::XWindowSystemUtilities::ScopedXLock lock;
            auto* x = juce::X11Symbols::getInstance();
            XEvent exposure {};
            exposure.xexpose.type = Expose;
            exposure.xexpose.window = (::Window) window.getPeer()->getNativeHandle();
            exposure.xexpose.width = window.getWidth();
            exposure.xexpose.height = window.getHeight();
            x->xSendEvent (display, exposure.xexpose.window, False, ExposureMask, &exposure);
            x->xSync (display, False);
        }
        ASSERT_TRUE (vornel::ui::QueuedWindowEvents::anyWaiting());
        EXPECT_TRUE (paintedDuringRoundTrips (window, before, 1000)) << "the exposure waited unpainted";
    }
    window.removeFromDesktop();
}
