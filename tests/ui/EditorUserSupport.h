#pragma once

// Helpers for editor tests that act as a user does: the editor in a real window on the (virtual)
// screen, the pointer moved and clicked, keys pressed, and colours read back from pixels.

#include <gtest/gtest.h>

#include "ui/EditorTestAccess.h"
#include "ui/HostWindow.h"
#include "ui/WindowManager.h"
#include "support/TestHome.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vornel::test::ui
{
using UserAccess = VornelEditorTestAccess;

inline void pump (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The text box a slider shows its value in (the value box), or null. */
inline juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

/** The value box open for typing somewhere inside `parent`; null when none is. */
inline juce::Label* openValueBox (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::Label*> (child); box != nullptr && box->getCurrentTextEditor() != nullptr)
            return box;
        if (auto* inside = openValueBox (*child))
            return inside;
    }
    return nullptr;
}

/** Pumps the message loop until the condition holds or the time is up (generous: the machine
    may be busy, and only a failing test waits that long). */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 8000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        pump (10);
    return condition();
}

//==============================================================================
// Contrast, as the web content accessibility guidelines define it.

inline double relativeLuminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** What an area of a rendered image shows: its most common colour (the ground) and the pixel
    that stands out most from it (the ink of any text drawn there; anti-aliasing only lightens
    glyph edges, the stems keep the full colour). */
struct InkOnGround
{
    juce::Colour ground, ink;
    double ratio = 1.0;
    int inkPixels = 0; // pixels at 3:1 or more against the ground: enough of them means text is drawn
};

inline InkOnGround measureInk (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    InkOnGround result;
    int most = 0;
    for (const auto& [argb, n] : counts)
        if (n > most)
        {
            most = n;
            result.ground = juce::Colour (argb);
        }

    for (const auto& [argb, n] : counts)
    {
        const auto ratio = contrastRatio (juce::Colour (argb), result.ground);
        if (ratio > result.ratio)
        {
            result.ratio = ratio;
            result.ink = juce::Colour (argb);
        }
        if (ratio >= 3.0)
            result.inkPixels += n;
    }
    return result;
}

/** Where a control sits in the window holding it (controls sit in sections of the window). */
inline juce::Rectangle<int> boundsInWindow (const juce::Component& window, const juce::Component& control)
{
    return window.getLocalArea (control.getParentComponent(), control.getBounds());
}

inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

//==============================================================================
// The pointer and the keyboard.

/** Sends one mouse event to the window holding a component, at a point of that component, with
    the time the window system would stamp it with (now, unless given). */
inline void sendMouse (juce::Component& c, juce::Point<int> local, juce::ModifierKeys modifiers,
                       std::optional<juce::int64> stampedAt = std::nullopt)
{
    auto* peer = c.getPeer();
    ASSERT_NE (peer, nullptr) << "the component is not on the screen";
    const auto inPeer = peer->getComponent().getLocalPoint (&c, local).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            stampedAt.value_or (juce::Time::currentTimeMillis()));
}

/** Moves the pointer to a point of a component, as a hand on the mouse does: the screen's
    pointer goes there and the window gets the move at once. The window manager may still be
    placing a new window, so the move is made again until the component is under the pointer. */
inline void moveMouseTo (juce::Component& c, juce::Point<int> local)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        juce::Desktop::setMousePosition (c.localPointToGlobal (local));
        sendMouse (c, local, juce::ModifierKeys());
        pump (20);
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        if (under == &c || c.isParentOf (under))
            return;
    }
    FAIL() << "the pointer never reached " << c.getName();
}

/** Makes the process the active application again with its window focused, as a user's click
    into another window and back does. JUCE 7 on X11 keeps one "active application" flag that a
    late focus-out can clear while the window manager leaves the keyboard focus on our window;
    then no focus-in comes to set it again, and tooltips and menus act as if the window were in
    the background. A short-lived window of our own takes the focus and gives it back. */
inline bool makeActiveApplication (juce::Component& window)
{
    if (juce::Process::isForegroundProcess())
        return true;
    {
        juce::Component elsewhere;
        elsewhere.setBounds (window.getScreenBounds().getRight() + 20, 20, 40, 40);
        elsewhere.addToDesktop (0);
        elsewhere.setVisible (true);
        elsewhere.toFront (true);
        pumpUntil ([&elsewhere] { return elsewhere.getPeer()->isFocused(); }, 2000);
    }
    window.toFront (true);
    return pumpUntil ([&window] { return window.getPeer()->isFocused() && juce::Process::isForegroundProcess(); });
}

/** Presses and releases the left button at a point of a component (its centre when none is
    given), through the window's own event entry, after moving the pointer there. The release
    carries the time a hand lets go, as the window system stamps it, however late the loop gets to
    it: JUCE 7 takes a release stamped more than 300 ms after the press for a long press, and a
    value box opens on a click only. The button is held down in JUCE's record of the buttons, as
    the window system's press handling does: a pointer event the server sends meanwhile (a
    crossing, a motion) then carries the held button instead of ending the press itself, at the
    server's time, which this process reads with an offset taken at its first event. */
inline void clickAt (juce::Component& c, std::optional<juce::Point<int>> where = std::nullopt)
{
    constexpr juce::int64 heldFor = 60; // milliseconds, a quick click
    const auto local = where.value_or (c.getLocalBounds().getCentre());
    const auto left = juce::ModifierKeys::leftButtonModifier;
    auto& buttons = juce::ModifierKeys::currentModifiers;
    moveMouseTo (c, local);
    const auto pressedAt = juce::Time::currentTimeMillis();
    buttons = buttons.withFlags (left);
    sendMouse (c, local, juce::ModifierKeys (left), pressedAt);
    pump (10);
    buttons = buttons.withoutFlags (left);
    sendMouse (c, local, juce::ModifierKeys(), pressedAt + heldFor);
    pump (40);
}

/** Presses one key as the window under it receives it: the component with the keyboard focus
    gets it first, then its parents. */
inline void pressKey (juce::ComponentPeer& peer, const juce::KeyPress& key)
{
    peer.handleKeyPress (key);
    pump (20);
}

inline void typeText (juce::ComponentPeer& peer, const juce::String& text)
{
    for (auto character : text)
        pressKey (peer, juce::KeyPress ((int) character, juce::ModifierKeys(), character));
}

/** Clicks the middle of a component with the real pointer: the X server moves the pointer there
    and sends the press and release to whatever window is under it. Meant for the program's own
    menu windows, where no window manager steps in. */
inline void clickWithThePointer (const juce::Component& c)
{
    const auto at = c.getScreenBounds().getCentre();
    ASSERT_EQ (std::system (("xdotool mousemove --sync " + juce::String (at.x) + " " + juce::String (at.y)).toRawUTF8()), 0);
    pump (100);
    ASSERT_EQ (std::system ("xdotool click 1"), 0);
    pump (20);
}

/** A menu window's item showing the given text. */
inline juce::Component* menuItem (juce::Component& menu, const juce::String& text)
{
    for (auto* child : menu.getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            return child;
    return nullptr;
}

inline /** The desktop window other than `menu` that shows an item with this text (an open submenu). */
    juce::Component*
    otherMenuShowing (juce::Component* menu, const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != menu && c->isShowing() && menuItem (*c, text) != nullptr)
            return c;
    return nullptr;
}

/** The alert window now modal, after letting pending messages run; null when there is none. */
inline juce::AlertWindow* modalAlert()
{
    pump();
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = modal->getNumModalComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i)))
            return window;
    return nullptr;
}

/** Runs the action of a preset-menu item, as a click on it does. */
inline void choosePresetMenuItem (VornelAudioProcessorEditor& editor, const juce::String& text)
{
    const auto menu = UserAccess::presetMenu (editor);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.text == text)
        {
            ASSERT_TRUE (item.isEnabled) << text;
            ASSERT_TRUE (item.action != nullptr) << text;
            item.action();
            return;
        }
    }
    FAIL() << "no menu item " << text;
}

/** Waits until a new box or dialog is where the product puts it: centred on `over` (on the main
    screen when there is none) as far as the screen allows, and the window manager done with it.
    A box not yet moved holds still as well as a placed one, so stillness is no sign of it. False
    when it is not there within the deadline. */
inline bool waitUntilPlaced (juce::Component& window, const juce::Component* over)
{
    const auto placed = [&window, over] {
        if (window.getPeer() == nullptr)
            return false;
        // As JUCE centres a box: on the owner, kept 12 px inside its screen; else on the main screen.
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto area = window.getScreenBounds();
        const auto wanted = over != nullptr
                                ? area.withCentre (over->getScreenBounds().getCentre())
                                      .constrainedWithin (displays.getDisplayForRect (over->getScreenBounds())->userArea.reduced (12))
                                : area.withCentre (displays.getPrimaryDisplay()->userArea.getCentre());
        return area.getCentre().getDistanceFrom (wanted.getCentre()) <= 2;
    };
    // Centred, then once more after the window manager has answered everything asked of it.
    return pumpUntil (placed, 20000) && waitForWindowManager (window) && pumpUntil (placed, 20000);
}

inline std::unique_ptr<juce::Component> makePluginWrapperWindow (juce::Component& editor);

//==============================================================================
/** A processor and its editor in a window of its own on the screen, focused as after a click. */
class OnScreenEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<VornelAudioProcessor>(); }

    void TearDown() override
    {
        while (auto* window = modalAlert())
        {
            window->exitModalState (0);
            pump (50);
        }
        editor.reset();
        hostWindow.reset();
        foreignHost.reset();
        processor.reset();
    }

    void openEditor (bool dark = false, bool onScreen = true)
    {
        processor->setDarkTheme (dark);
        editor.reset (dynamic_cast<VornelAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        if (! onScreen)
            return;
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        // Raised and focused, and the window manager done with it: a late restack of the
        // window's frame would close any menu the test opens.
        ASSERT_TRUE (activateAsAClickDoes (*editor)) << "the window never got the keyboard focus";
    }

    /** Opens the editor inside a window the test makes around it, as a host or the Standalone
        holds a plug-in's editor, and puts that window on the screen with the keyboard focus. The
        window's peer belongs to the holder: a key with no focused component inside the editor
        reaches the holder, not the editor. */
    void openEditorInside (const std::function<std::unique_ptr<juce::Component> (juce::Component& editor)>& makeWindow,
                           bool dark = false)
    {
        openEditor (dark, false);
        hostWindow = makeWindow (*editor);
        hostWindow->setTopLeftPosition (40, 40);
        hostWindow->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        hostWindow->setVisible (true);
        ASSERT_TRUE (activateAsAClickDoes (*hostWindow)) << "the window never got the keyboard focus";
    }

    /** Opens the editor inside a host's window (another program's X window, see HostWindow) with
        its top left at this point of the screen, held by a plain component as JUCE's VST3 and LV2
        wrappers hold it, and waits until it is painted there. */
    void openEditorInHostWindow (juce::Point<int> topLeft)
    {
        openEditor (false, false);
        foreignHost = std::make_unique<HostWindow> (topLeft, VornelAudioProcessorEditor::faceWidth,
                                                    VornelAudioProcessorEditor::faceHeight + 40, 40);
        ASSERT_TRUE (foreignHost->isReady()) << "the host's window never showed";
        hostWindow = makePluginWrapperWindow (*editor);
        foreignHost->embed (*hostWindow);
        ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing() && HostWindow::serverScreenBounds (*editor).has_value(); }));
        hostWindow->getPeer()->performAnyPendingRepaintsNow();
        pump (200);
    }

    float plain (const juce::String& id) { return processor->getParameterStore().getRawParameterValue (id)->load(); }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = *processor->getParameterStore().getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** Every parameter's plain value, by ID. */
    std::map<juce::String, float> allParameters()
    {
        std::map<juce::String, float> values;
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->getParameterID()] = plain (ranged->getParameterID());
        return values;
    }

    vornel::test::ScopedTemporaryHome home;
    std::unique_ptr<VornelAudioProcessor> processor;
    std::unique_ptr<VornelAudioProcessorEditor> editor;
    std::unique_ptr<juce::Component> hostWindow; // the window holding the editor, when not the editor's own
    std::unique_ptr<HostWindow> foreignHost;     // another program's window holding that one, when there is one
};

/** A plain window holding the editor at its size, as JUCE's VST3 and LV2 wrappers hold it: it
    wants no keyboard focus of its own. */
class PluginWrapperWindow final : public juce::Component
{
public:
    explicit PluginWrapperWindow (juce::Component& editor)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** A document window holding the editor as its content, as the Standalone holds it: the window
    takes the keyboard focus when it is activated. */
inline std::unique_ptr<juce::Component> makeStandaloneWindow (juce::Component& editor)
{
    auto window = std::make_unique<juce::DocumentWindow> ("Vornel", juce::Colours::black, 0, false);
    window->setUsingNativeTitleBar (true);
    window->setContentNonOwned (&editor, true);
    return window;
}

inline std::unique_ptr<juce::Component> makePluginWrapperWindow (juce::Component& editor)
{
    return std::make_unique<PluginWrapperWindow> (editor);
}
} // namespace vornel::test::ui
