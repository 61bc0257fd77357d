#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vornel::test::ui
{
/** A plug-in host's window as the editor meets it on Linux: a top-level X window that another
    program made (here a display connection of its own, served from the message loop), into which
    the plug-in's wrapper puts the editor's window as a child, as JUCE's VST3 and LV2 wrappers do
    with `addToDesktop (0, parentHandle)`. Like a GTK window it keeps the keyboard in a small focus
    window of its own, taken when the window manager offers it the focus (WM_TAKE_FOCUS) and at a
    click on the host's own controls, so keys reach the plug-in only while the plug-in's window holds
    the X focus itself, and the host hears every key that does not. Unlike some hosts it leaves the
    keyboard with the plug-in's window when the window manager answers a click there (whether a host
    wins that race is a matter of timing, which a test cannot rely on). Message thread only. */
class HostWindow final : private juce::Timer
{
public:
    /** Maps the window at a point of the screen, `controlsHeight` pixels of the host's own controls
        above the area the editor goes into, and waits until the window manager shows it. */
    HostWindow (juce::Point<int> topLeft, int width, int height, int controlsHeight);
    ~HostWindow() override;

    /** False when no connection to the display could be opened or the window never showed. */
    bool isReady() const noexcept { return ready; }

    /** The X window that holds the plug-in's window. */
    void* parentHandle() const noexcept;

    /** Puts a component (a wrapper holding the editor) into the window below the host's controls. */
    void embed (juce::Component& wrapper);

    /** Clicks the host's own controls above the plug-in, as a user working in the host does, and
        waits until the host has the keyboard. False when it never gets it. */
    bool clickOwnControls();

    /** Key presses that reached the host since it was made: keys the plug-in did not get. */
    int keysHeard() const noexcept { return keys; }

    /** Where the X server has a component's window on the screen now, read from the server; JUCE's
        own idea of a child window's position can lag behind the host's. */
    static std::optional<juce::Rectangle<int>> serverScreenBounds (juce::Component& c);

private:
    void timerCallback() override;
    void serviceEvents();
    /** True when the X focus is on this window or one inside it. */
    bool holdsKeyboard() const;

    void* display = nullptr; // the host's own connection
    unsigned long window = 0, focusWindow = 0, container = 0;
    int keys = 0;
    bool ready = false;

    JUCE_DECLARE_NON_COPYABLE (HostWindow)
};

/** Runs xdotool with these arguments, as a user's hands on the real mouse and keyboard, and waits
    for it to finish; the events go through the X server like a user's. False when it failed. */
bool xdotool (const juce::StringArray& arguments);

/** Moves the real pointer to a point of a component (its centre when none is given) and clicks the
    left button there, through the X server; `where` is in the component's coordinates, placed on
    the screen where the server has the component's window. */
bool realClick (juce::Component& c, std::optional<juce::Point<int>> where = std::nullopt);
} // namespace vornel::test::ui
