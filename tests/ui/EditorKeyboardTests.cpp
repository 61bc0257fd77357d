// The keyboard and the pointer as a user meets them: what a click leaves focused, what keys do
// afterwards, the preset name dialogs typed into, and tooltips on hover.

#include "EditorUserSupport.h"

#include "support/FakeDesktopServices.h"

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

    PresetManager& presets() { return *processor->presetManager; }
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
        waitUntilPlaced (*dialog);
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
} // namespace
