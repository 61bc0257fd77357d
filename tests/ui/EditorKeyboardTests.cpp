// The keyboard and the pointer as a user meets them: what a click leaves focused, what keys do
// afterwards, the preset name dialogs typed into, and tooltips on hover.

#include "EditorUserSupport.h"

#include "support/FakeDesktopServices.h"
#include "ui/ClosingWindow.h"

#include <typeinfo>

namespace
{
using namespace vornel::test::ui;

bool isControl (const juce::Component* c)
{
    return dynamic_cast<const juce::Button*> (c) != nullptr || dynamic_cast<const juce::Slider*> (c) != nullptr
           || dynamic_cast<const juce::ComboBox*> (c) != nullptr;
}

class EditorKeyboardTest : public OnScreenEditorTest
{
protected:
    void SetUp() override
    {
        OnScreenEditorTest::SetUp();
        openEditor();
        editor->setDesktopServices (desktop);
    }

    PresetManager& presets() { return processor->getPresetManager(); }
    juce::File fileOf (const juce::String& name) { return presets().getPresetFile (name); }

    /** The save or rename dialog once it is on screen with the keyboard focus somewhere in it.
        The window manager normally focuses a new window; when it has not within a few seconds
        (a busy machine), the user clicks on the dialog's title area, which hands the focus to
        the same default component as opening does. */
    juce::AlertWindow* dialogWithFocus()
    {
        juce::AlertWindow* dialog = nullptr;
        if (! pumpUntil ([&dialog] { return (dialog = modalAlert()) != nullptr && dialog->getPeer() != nullptr; }))
            return nullptr;
        EXPECT_TRUE (waitUntilPlaced (*dialog, editor.get())) << dialog->getScreenBounds().toString();
        const auto focused = [dialog] { return dialog->hasKeyboardFocus (true); };
        if (! pumpUntil (focused, 3000))
        {
            dialog->toFront (true);
            clickAt (*dialog, juce::Point<int> (dialog->getWidth() / 2, 8));
            pumpUntil (focused);
        }
        return dialog;
    }

    vornel::test::FakeDesktopServices desktop;
};

TEST_F (EditorKeyboardTest, AClickLeavesNoControlFocusedAndNoKeyChangesAParameter)
{
    using A = UserAccess;
    auto& e = *editor;
    struct Case
    {
        const char* what;
        juce::Component* control;
    };
    const Case cases[] {
        { "BYPASS", &A::masterBypassButton (e) },
        { "BX5", &A::consolePunchButton (e) },
        { "8078", &A::consoleThickButton (e) },
        { "PROTECT switch", &A::protectButton (e) },
        { "EQ ON switch", &A::eqOnButton (e) },
        { "Pre/Post", &A::eqPrePostButton (e) },
        { "Air", &A::magicAirButton (e) },
        { "4x", &A::os4xButton (e) },
        { "Clip", &A::distClipButton (e) },
        { "release Slow", &A::releaseSlowButton (e) },
        { "Classic", &A::tapeClassicButton (e) },
        { "15 ips", &A::tapeSpeed15Button (e) },
        { "slot A", &A::slotAButton (e) },
        { "listen S", &A::eqBands (e)[2].listenButton },
        { "output knob", &A::outputGainSlider (e) },
        { "band knob", &A::eqBands (e)[3].gainSlider },
        { "de-esser knob", &A::deEssAmountSlider (e) },
        { "ceiling slider", &A::ceilingSlider (e) },
        { "console amount", &A::consoleAmountSlider (e) },
    };

    const juce::KeyPress keys[] { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey),
                                  juce::KeyPress (juce::KeyPress::leftKey), juce::KeyPress (juce::KeyPress::rightKey),
                                  juce::KeyPress (juce::KeyPress::upKey), juce::KeyPress (juce::KeyPress::downKey) };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clickAt (*c.control);
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_FALSE (isControl (focused)) << "focus on " << (focused != nullptr ? focused->getName() : juce::String());

        const auto before = allParameters();
        for (const auto& key : keys)
            pressKey (*editor->getPeer(), key);
        pump (50);
        const auto after = allParameters();
        for (const auto& [id, value] : before)
            EXPECT_EQ (after.at (id), value) << id;
    }
}

/** The section holding a component: the editor's child it stands in. */
juce::Component* sectionOf (juce::Component& editor, juce::Component& c)
{
    auto* section = &c;
    while (section->getParentComponent() != nullptr && section->getParentComponent() != &editor)
        section = section->getParentComponent();
    return section;
}

/** The value boxes a user can see and type into, found without the editor's help: the text box
    of every showing, enabled knob or slider of some size whose box has some size too. */
void collectVisibleValueBoxes (juce::Component& parent, std::vector<juce::Component*>& boxes)
{
    for (auto* child : parent.getChildren())
    {
        auto* slider = dynamic_cast<juce::Slider*> (child);
        if (slider == nullptr)
        {
            collectVisibleValueBoxes (*child, boxes);
            continue;
        }
        for (auto* inside : slider->getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (inside))
                if (slider->isShowing() && slider->isEnabled() && ! slider->getLocalBounds().isEmpty()
                    && ! box->getBounds().isEmpty() && box->isEditable())
                    boxes.push_back (box);
    }
}

TEST_F (EditorKeyboardTest, TabVisitsEveryValueBoxOnScreenInReadingOrderAndNothingElse)
{
    auto& e = *editor;
    auto& peer = *e.getPeer();
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    const juce::Point<int> bareFace { 208, 200 }; // between the INPUT column and the tape

    for (const bool advanced : { false, true })
    {
        SCOPED_TRACE (advanced ? "advanced views" : "simple views");
        UserAccess::setAdvancedViews (e, advanced);
        pump (50);
        ASSERT_EQ (e.getComponentAt (bareFace), &e);
        clickAt (e, bareFace);
        ASSERT_TRUE (pumpUntil ([&e] { return e.hasKeyboardFocus (false); })) << "a click on the face focuses the window";
        const auto before = allParameters();

        // Tab until the way comes back to where it started.
        std::vector<juce::Component*> visited;
        for (int i = 0; i < 200; ++i)
        {
            pressKey (peer, juce::KeyPress (juce::KeyPress::tabKey));
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_NE (focused, nullptr);
            // The stop is the box; its open text field is the visible sign of the focus.
            auto* stop = dynamic_cast<juce::TextEditor*> (focused) != nullptr ? focused->getParentComponent() : focused;
            if (! visited.empty() && stop == visited.front())
                break;
            ASSERT_TRUE (std::find (visited.begin(), visited.end(), stop) == visited.end())
                << "visited twice before the way wrapped: " << stop->getName();
            visited.push_back (stop);
        }
        ASSERT_FALSE (visited.empty());

        std::vector<juce::Rectangle<int>> areas;
        for (auto* stop : visited)
        {
            const auto area = boundsInWindow (e, *stop);
            SCOPED_TRACE (stop->getName() + " at " + area.toString());
            areas.push_back (area);
            auto* label = dynamic_cast<juce::Label*> (stop);
            ASSERT_NE (label, nullptr) << "only value boxes take the focus";
            EXPECT_TRUE (stop->isShowing());
            EXPECT_FALSE (area.isEmpty());
            EXPECT_TRUE (boundsInWindow (e, *sectionOf (e, *stop)).contains (area)) << "inside its section";
            EXPECT_TRUE (e.getLocalBounds().contains (area));
            EXPECT_TRUE (screen.contains (stop->getScreenBounds())) << "on the screen";
            auto* atCentre = e.getComponentAt (area.getCentre());
            EXPECT_TRUE (atCentre == stop || stop->isParentOf (atCentre)) << "not covered by another control";
        }

        // Reading order: each step goes right within a row or down to a later row, and no stop
        // lies wholly above one visited before it.
        for (size_t i = 1; i < areas.size(); ++i)
        {
            const auto& a = areas[i - 1];
            const auto& b = areas[i];
            const bool sameRow = a.getVerticalRange().intersects (b.getVerticalRange());
            EXPECT_TRUE (sameRow ? b.getX() > a.getX() : b.getY() > a.getY())
                << visited[i - 1]->getName() << " " << a.toString() << " then " << visited[i]->getName() << " " << b.toString();
            for (size_t j = 0; j < i; ++j)
                EXPECT_GT (b.getBottom(), areas[j].getY()) << b.toString() << " after " << areas[j].toString();
        }

        // Every box a user sees is a stop.
        std::vector<juce::Component*> boxes;
        collectVisibleValueBoxes (e, boxes);
        for (auto* box : boxes)
            EXPECT_TRUE (std::find (visited.begin(), visited.end(), box) != visited.end())
                << "no Tab reaches the box at " << boundsInWindow (e, *box).toString();
        EXPECT_EQ (visited.size(), boxes.size());

        pressKey (peer, juce::KeyPress (juce::KeyPress::escapeKey));
        const auto after = allParameters();
        for (const auto& [id, value] : before)
            EXPECT_EQ (after.at (id), value) << id;
    }
}

TEST_F (EditorKeyboardTest, TabOpensTheNextBoxWheneverTheWindowHoldingTheEditorHasTheKeyboard)
{
    // The editor in the windows hosts and the Standalone hold it in: a key that no component
    // inside the editor has the focus for reaches the holding window, not the editor.
    const struct
    {
        const char* what;
        std::unique_ptr<juce::Component> (*make) (juce::Component&);
    } windows[] { { "plug-in wrapper", makePluginWrapperWindow }, { "Standalone window", makeStandaloneWindow } };
    const juce::Point<int> bareFace { 208, 200 };
    const auto escape = juce::KeyPress (juce::KeyPress::escapeKey), enter = juce::KeyPress (juce::KeyPress::returnKey);

    for (const auto& window : windows)
        for (const bool backwards : { false, true })
        {
            SCOPED_TRACE (juce::String (window.what) + (backwards ? ", Shift+Tab" : ", Tab"));
            editor.reset();
            hostWindow.reset();
            openEditorInside (window.make);
            auto& e = *editor;
            auto& peer = *hostWindow->getPeer();
            const auto onward = juce::KeyPress (juce::KeyPress::tabKey, backwards ? juce::ModifierKeys::shiftModifier : 0, 0);
            const auto back = juce::KeyPress (juce::KeyPress::tabKey, backwards ? 0 : juce::ModifierKeys::shiftModifier, 0);
            const auto press = [&peer, &e] (const juce::KeyPress& key) {
                pressKey (peer, key);
                pump (30);
                return openValueBox (e);
            };
            const auto closeWith = [&e] (const std::function<void()>& close) {
                close();
                return pumpUntil ([&e] { return openValueBox (e) == nullptr; });
            };

            // Before any click: the way starts where a click on the face starts it.
            auto* fresh = press (onward);
            ASSERT_NE (fresh, nullptr) << "a fresh window opens no box";
            ASSERT_TRUE (closeWith ([&] { pressKey (peer, escape); }));
            clickAt (e, bareFace);
            ASSERT_TRUE (pumpUntil ([&e] { return e.hasKeyboardFocus (false); }));
            auto* first = press (onward);
            ASSERT_NE (first, nullptr);
            EXPECT_EQ (fresh, first);

            // From an open box the key goes on to the next one and back: the way a closed box
            // must continue.
            auto* next = press (onward);
            ASSERT_NE (next, nullptr);
            ASSERT_NE (next, first);
            ASSERT_EQ (press (back), first);

            auto& bypass = UserAccess::masterBypassButton (e);
            const struct
            {
                const char* what;
                std::function<void()> close;
            } closers[] {
                { "Return", [&] { pressKey (peer, enter); } },
                { "Escape", [&] { pressKey (peer, escape); } },
                { "a click on a button while the box is open", [&] { clickAt (bypass); } },
                { "Return, then a click on a button", [&] {
                     pressKey (peer, enter);
                     pumpUntil ([&e] { return openValueBox (e) == nullptr; });
                     clickAt (bypass);
                 } },
            };
            for (const auto& closer : closers)
            {
                SCOPED_TRACE (closer.what);
                ASSERT_EQ (openValueBox (e), first);
                ASSERT_TRUE (closeWith (closer.close));
                EXPECT_EQ (press (onward), next) << "the way goes on from the box just closed";
                if (openValueBox (e) != next)
                    break;
                ASSERT_EQ (press (back), first);
            }
            pressKey (peer, escape);
        }
}

/** What of a component a user can see, in the window's coordinates: its area cut to every
    component holding it; empty when it or a holder is hidden or wholly transparent. */
juce::Rectangle<int> seenArea (juce::Component& window, juce::Component& c)
{
    if (! c.isShowing())
        return {};
    auto area = window.getLocalArea (&c, c.getLocalBounds());
    for (auto* holder = &c; holder != &window; holder = holder->getParentComponent())
    {
        if (holder->getAlpha() <= 0.0f)
            return {};
        auto* parent = holder->getParentComponent();
        area = area.getIntersection (window.getLocalArea (parent, parent->getLocalBounds()));
    }
    return area;
}

void collectEveryComponent (juce::Component& parent, std::vector<juce::Component*>& all)
{
    for (auto* child : parent.getChildren())
    {
        all.push_back (child);
        collectEveryComponent (*child, all);
    }
}

TEST_F (EditorKeyboardTest, NoComponentNobodyCanSeeTakesTheFocus)
{
    auto& e = *editor;
    const juce::Point<int> bareFace { 208, 200 };

    for (const bool advanced : { false, true })
    {
        SCOPED_TRACE (advanced ? "advanced views" : "simple views");
        UserAccess::setAdvancedViews (e, advanced);
        pump (50);
        std::vector<juce::Component*> all;
        collectEveryComponent (e, all);

        for (juce::Component::SafePointer<juce::Component> c : all)
        {
            if (c == nullptr || ! seenArea (e, *c).isEmpty())
                continue;
            const auto& component = *c;
            auto* named = c.getComponent();
            while (named->getName().isEmpty() && named->getComponentID().isEmpty() && named->getParentComponent() != &e)
                named = named->getParentComponent();
            const auto what = juce::String (typeid (component).name()) + " at " + boundsInWindow (e, *c).toString() + " in "
                              + named->getName() + named->getComponentID() + " of " + sectionOf (e, *c)->getName();
            SCOPED_TRACE (what);
            // No click reaches it; what is not showing the framework never focuses. The rest is
            // asked for the focus, as a program or the framework may, from the focused window.
            if (c->isShowing())
            {
                if (! e.hasKeyboardFocus (false))
                    clickAt (e, bareFace);
                ASSERT_TRUE (pumpUntil ([&e] { return e.hasKeyboardFocus (false); }));
                c->grabKeyboardFocus();
                pump();
            }
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            EXPECT_FALSE (c == focused || c->isParentOf (focused)) << "an unseen component took the focus";
            EXPECT_TRUE (focused == nullptr || ! seenArea (e, *focused).isEmpty()) << "the focus went to " << focused->getName();
        }
    }
}

TEST_F (EditorKeyboardTest, AnotherProgramClosingItsFocusedWindowAsABoxOpensLeavesTheEditorWorking)
{
    // Closing a window is no error of the editor's: the process (a host, in real use) must go on,
    // and the box Tab opens must still take the keyboard.
    auto& e = *editor;
    const juce::Point<int> bareFace { 208, 200 };
    ASSERT_EQ (e.getComponentAt (bareFace), &e);
    clickAt (e, bareFace);
    ASSERT_TRUE (pumpUntil ([&e] { return e.hasKeyboardFocus (false); }));

    WindowClosingDuringFocusQuery other;
    ASSERT_TRUE (other.isReady()) << "no second connection to the display";
    pressKey (*e.getPeer(), juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (other.closedDuringQuery()) << "the box opened without asking the display who has the focus";

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (dynamic_cast<juce::TextEditor*> (focused), nullptr) << "Tab opens a value box for typing";
    EXPECT_TRUE (e.isParentOf (focused));
    EXPECT_TRUE (pumpUntil ([&e] { return e.getPeer()->isFocused(); })) << "the window has the keyboard again";
}

TEST_F (EditorKeyboardTest, SaveAsTakesTypedNameAndReturnAndRefusesAnEmptyOneVisibly)
{
    presets().loadFactoryPreset (0);
    choosePresetMenuItem (*editor, "Save As...");
    auto* dialog = dialogWithFocus();
    ASSERT_NE (dialog, nullptr) << "the dialog never got the focus";
    auto* nameField = dialog->getTextEditor ("name");
    ASSERT_NE (nameField, nullptr);
    EXPECT_TRUE (nameField->hasKeyboardFocus (false)) << "the name field has the focus, not a button";

    // Return with nothing typed: the dialog stays and says why; nothing is written.
    pressKey (*dialog->getPeer(), juce::KeyPress (juce::KeyPress::returnKey));
    pump (100);
    ASSERT_EQ (modalAlert(), dialog) << "an empty name is refused, not taken as a cancel";
    const auto refused = dialog->getDescription(); // title and message, as a screen reader reads them
    EXPECT_TRUE (refused.contains ("name cannot be empty")) << refused;
    EXPECT_EQ (presets().presetDirectory.getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_TRUE (nameField->hasKeyboardFocus (false));

    typeText (*dialog->getPeer(), "Warm Bus");
    EXPECT_EQ (nameField->getText(), "Warm Bus");
    pressKey (*dialog->getPeer(), juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([this] { return fileOf ("Warm Bus").existsAsFile(); })) << "Return saves the typed name";
    EXPECT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; }));
    EXPECT_EQ (presets().getCurrentIdentity().name, "Warm Bus");
}

TEST_F (EditorKeyboardTest, RenameTakesTypedNameAndReturnAndRefusesAnEmptyOneVisibly)
{
    ASSERT_TRUE (presets().saveAsPreset ("Warm"));
    choosePresetMenuItem (*editor, "Rename...");
    auto* dialog = dialogWithFocus();
    ASSERT_NE (dialog, nullptr);
    auto* nameField = dialog->getTextEditor ("name");
    EXPECT_TRUE (nameField->hasKeyboardFocus (false));

    // The old name is selected when the field takes the focus: Backspace clears it.
    pressKey (*dialog->getPeer(), juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (nameField->getText(), "");
    pressKey (*dialog->getPeer(), juce::KeyPress (juce::KeyPress::returnKey));
    pump (100);
    ASSERT_EQ (modalAlert(), dialog);
    EXPECT_TRUE (dialog->getDescription().contains ("name cannot be empty"));
    EXPECT_TRUE (fileOf ("Warm").existsAsFile());

    typeText (*dialog->getPeer(), "Hot");
    pressKey (*dialog->getPeer(), juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([this] { return fileOf ("Hot").existsAsFile(); }));
    EXPECT_FALSE (fileOf ("Warm").exists());
    EXPECT_EQ (presets().getCurrentIdentity().name, "Hot");
}

TEST_F (EditorKeyboardTest, TooltipsTheEditorDefinesAppearOnHover)
{
    auto& e = *editor;
    auto& tooltip = UserAccess::tooltipWindow (e);
    struct Case
    {
        const char* what;
        juce::Component* control;
        juce::String tip;
    };
    const Case cases[] {
        { "theme switch", &UserAccess::themeButton (e), "Switch to DARK theme" },
        { "listen button", &UserAccess::eqBands (e)[3].listenButton,
          "Solo listen to MF. Sweep this band's frequency to find a target; click again to return to the EQ." },
        // Its tip follows the update service; it is read when the tip shows.
        { "update indicator", UserAccess::updateIndicator (e).get(), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Away first, so the tip of the last case goes, then onto the control and stay there.
        // The press away from every control matters: the tooltip window never shows a tip at the
        // point of the last mouse press, and an earlier test in this process may have clicked
        // this very control (the window always opens at the same place).
        const juce::Point<int> away { 600, 300 };
        ASSERT_EQ (e.getComponentAt (away), &e) << "the press away must land on the bare face";
        clickAt (e, away);
        ASSERT_TRUE (pumpUntil ([&tooltip] { return ! tooltip.isVisible(); }));
        pump (600); // past the moment a tip just hidden hands over to the next one at once
        const auto centre = c.control->getLocalBounds().getCentre();
        moveMouseTo (*c.control, centre);
        // A late crossing event from a window that just closed can take the pointer's component
        // away again; a hand resting on the control would still be over it.
        // Tips show only while the process is the active application, as for a user working in
        // the window.
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const bool shownOnHover = pumpUntil ([&] {
            if (! makeActiveApplication (e))
                return false;
            auto* under = mouse.getComponentUnderMouse();
            if (under != c.control && ! c.control->isParentOf (under))
                moveMouseTo (*c.control, centre);
            return tooltip.isVisible() && tooltip.isShowing();
        });
        ASSERT_TRUE (shownOnHover) << "no tooltip on hover; active application: "
                                   << juce::Process::isForegroundProcess() << ", window focused: "
                                   << e.getPeer()->isFocused() << ", pointer over the control: "
                                   << (mouse.getComponentUnderMouse() == c.control);
        const auto tip = c.tip.isNotEmpty() ? c.tip : dynamic_cast<juce::TooltipClient&> (*c.control).getTooltip();
        ASSERT_TRUE (tip.isNotEmpty());

        // What the window shows is the control's tip, drawn by the editor's look.
        const auto shown = snapshot (tooltip);
        juce::Image expected (shown.getFormat(), tooltip.getWidth(), tooltip.getHeight(), true);
        {
            juce::Graphics g (expected);
            tooltip.getLookAndFeel().drawTooltip (g, tip, tooltip.getWidth(), tooltip.getHeight());
        }
        int differing = 0;
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                differing += shown.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
        EXPECT_EQ (tooltip.getParentComponent(), &e) << "the editor owns its tooltip window";
    }
}

//==============================================================================
// In a host's window, driven with the real pointer and keyboard through the X server: the editor's
// window is a child of another program's window, which keeps the keyboard whenever the plug-in's
// window does not take it. The host takes the keyboard back at a click on its own controls, as
// some hosts do at any click into the plug-in whenever they win the race with it for the focus.

class EditorKeysInHostWindowTest : public OnScreenEditorTest
{
protected:
    /** Waits for a theme cross-fade to end: each of its steps makes every value box anew. */
    void waitForFade()
    {
        ASSERT_TRUE (pumpUntil ([this] { return UserAccess::fadeProgress (*editor) >= 1.0f; }));
    }

    /** Where the keys go now, for a failure's message. */
    juce::String keyboardState() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* peer = hostWindow != nullptr ? hostWindow->getPeer() : editor->getPeer();
        return juce::String ("; the plug-in's window ") + (peer != nullptr && peer->isFocused() ? "has" : "has not")
               + " the keyboard, the focus is on " + (focused != nullptr ? typeid (*focused).name() : "nothing")
               + (foreignHost != nullptr ? ", the host heard " + juce::String (foreignHost->keysHeard()) + " keys" : juce::String());
    }

    /** Presses keys on the real keyboard (xdotool key names) and lets the window handle them. */
    static void press (const juce::String& keys)
    {
        ASSERT_TRUE (xdotool ({ "key", "--delay", "40", keys }));
        pump (100);
    }
};

TEST_F (EditorKeysInHostWindowTest, AValueBoxOpenedByAClickTakesTheKeysWhateverWasClickedBefore)
{
    openEditorInHostWindow ({ 200, 120 });
    auto& e = *editor;
    auto& gain = UserAccess::outputGainSlider (e);
    const struct
    {
        const char* what;
        juce::Component* before;
        const char* typed;
        float value;
    } cases[] {
        { "nothing clicked before", nullptr, "-2.5", -2.5f },
        { "LIGHT/DARK", &UserAccess::themeButton (e), "1.5", 1.5f },
        { "Store A", &UserAccess::storeA (e), "-4", -4.0f },
        { "Attack Med", &UserAccess::attackMedButton (e), "2", 2.0f },
        { "LIGHT/DARK once more", &UserAccess::themeButton (e), "-1", -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.before == nullptr || realClick (*c.before));
        waitForFade();
        ASSERT_TRUE (foreignHost->clickOwnControls());
        ASSERT_TRUE (realClick (*valueBoxOf (gain)));
        auto* box = valueBoxOf (gain);
        ASSERT_TRUE (pumpUntil ([box] { return box->getCurrentTextEditor() != nullptr; })) << "the click opened no box" << keyboardState();
        auto* typing = box->getCurrentTextEditor();
        EXPECT_TRUE (pumpUntil ([typing] { return typing->hasKeyboardFocus (false); }, 2000))
            << "the open box has no caret" << keyboardState();

        ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "--", c.typed }));
        press ("Return");
        EXPECT_TRUE (pumpUntil ([box] { return box->getCurrentTextEditor() == nullptr; }, 2000)) << "Return left the box open";
        EXPECT_NEAR (plain ("OUTPUT_GAIN"), c.value, 0.01f) << "what was typed never reached the box";
        if (box->getCurrentTextEditor() != nullptr)
            press ("Escape");
        if (openValueBox (e) != nullptr)
            break; // the box takes no keys at all: every later case would fail for the same reason
    }
    EXPECT_EQ (foreignHost->keysHeard(), 0) << "keys typed into the editor reached the host";
}

TEST_F (EditorKeysInHostWindowTest, TabGoesOnFromTheBoxLastOpenedAfterAClickOnAButton)
{
    openEditorInHostWindow ({ 200, 120 });
    auto& e = *editor;
    const juce::Point<int> bareFace { 208, 200 };
    ASSERT_EQ (e.getComponentAt (bareFace), &e);
    const auto tabTo = [&e] (const char* keys) {
        press (keys);
        pumpUntil ([&e] { return openValueBox (e) != nullptr; }, 1000);
        return openValueBox (e);
    };

    // The first three boxes from the face, then back to the second and closed.
    ASSERT_TRUE (realClick (e, bareFace));
    ASSERT_TRUE (pumpUntil ([&e] { return e.hasKeyboardFocus (false) && e.getPeer()->isFocused(); })) << "the click gave the window no keyboard";
    auto* first = tabTo ("Tab");
    ASSERT_NE (first, nullptr) << "Tab opened no box" << keyboardState();
    auto* second = tabTo ("Tab");
    auto* third = tabTo ("Tab");
    ASSERT_TRUE (second != nullptr && third != nullptr && second != first && third != second);
    ASSERT_EQ (tabTo ("shift+Tab"), second);
    press ("Return");

    const struct
    {
        const char* what;
        juce::Component* button;
    } buttons[] { { "Attack Med", &UserAccess::attackMedButton (e) },
                  { "BYPASS", &UserAccess::masterBypassButton (e) },
                  { "Store A", &UserAccess::storeA (e) },
                  { "1x", UserAccess::qualityButtons (e)[0] } };
    for (const auto& b : buttons)
    {
        SCOPED_TRACE (b.what);
        ASSERT_EQ (openValueBox (e), nullptr);
        ASSERT_TRUE (foreignHost->clickOwnControls());
        ASSERT_TRUE (realClick (*b.button));
        pump (200);
        auto* next = tabTo ("Tab");
        EXPECT_EQ (next, third) << "Tab opened " << (next == first ? "the first box again" : next != nullptr ? "another box"
                                                                                                             : "no box")
                                << keyboardState();
        if (next != third)
            break;
        ASSERT_EQ (tabTo ("shift+Tab"), second);
        press ("Return");
    }
    press ("Escape");

    // A click on the face itself starts again from the first box.
    ASSERT_TRUE (realClick (e, bareFace));
    ASSERT_TRUE (pumpUntil ([&e] { return e.hasKeyboardFocus (false) && e.getPeer()->isFocused(); }));
    EXPECT_EQ (tabTo ("Tab"), first);
    press ("Escape");
}

TEST_F (EditorKeysInHostWindowTest, TabGoesOnFromWhereTheLastBoxStandsOnceAPresetSwitchesItsSectionOff)
{
    // In the Standalone's window: the arrows beside the preset name land on a factory preset that
    // switches the equaliser off, and with it the box last opened there.
    openEditorInside (makeStandaloneWindow);
    auto& e = *editor;
    auto& bandGain = UserAccess::eqBands (e)[3].gainSlider;
    const auto tabTo = [&e] (const char* keys) {
        press (keys);
        pumpUntil ([&e] { return openValueBox (e) != nullptr; }, 1000);
        return openValueBox (e);
    };

    // The boxes Tab visits after the band's, while the equaliser is on.
    ASSERT_TRUE (realClick (*valueBoxOf (bandGain)));
    ASSERT_TRUE (pumpUntil ([&] { return openValueBox (e) == valueBoxOf (bandGain); })) << "the click opened no box";
    std::vector<juce::Component*> following;
    for (int i = 0; i < 12; ++i)
        if (auto* box = tabTo ("Tab"))
            following.push_back (box->getParentComponent());
    press ("Escape");

    ASSERT_TRUE (realClick (*valueBoxOf (bandGain)));
    ASSERT_TRUE (pumpUntil ([&] { return openValueBox (e) == valueBoxOf (bandGain); }));
    press ("Return");
    ASSERT_TRUE (realClick (UserAccess::nextPresetButton (e)));
    waitForFade();
    ASSERT_FALSE (bandGain.isEnabled()) << "the next preset, " << processor->getPresetManager().getCurrentIdentity().name
                                        << ", must switch the equaliser off for this test";

    const auto expected = std::find_if (following.begin(), following.end(), [] (auto* c) { return c->isEnabled(); });
    ASSERT_NE (expected, following.end()) << "no box after the band's stays on";
    auto* next = tabTo ("Tab");
    ASSERT_NE (next, nullptr) << "Tab opened no box" << keyboardState();
    EXPECT_EQ (next->getParentComponent(), *expected) << "Tab opened the box at " << boundsInWindow (e, *next).toString();
    press ("Escape");
}
} // namespace
