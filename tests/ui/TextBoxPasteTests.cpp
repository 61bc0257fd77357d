// Paste in the editor's text boxes, the Save As name box and the value boxes, by key and from the
// box's own menu: the CLIPBOARD selection, whole, through the reader the preset menu's Paste uses,
// while the PRIMARY selection holds other text that must never come in.

#include "presets/SystemClipboard.h"
#include "ui/AlertWindowLookAndFeel.h"
#include "ui/PasteTestFixture.h"

#include <cstdlib>
#include <memory>
#include <vector>

// The descriptors JUCE's message loop watches, as a VST3 host is told of them: JUCE declares
// this in no public header.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
using namespace vornel::test::ui;
using Selection = SelectionOwner::Selection;

const juce::String unreadableMessage = "Text Not Pasted. The clipboard could not be read. Nothing was pasted.";
const juce::String tooLargeMessage = "Text Not Pasted. The clipboard holds more than 1 MiB of text. Nothing was pasted.";

const juce::KeyPress pasteKey ('v', juce::ModifierKeys::commandModifier, 0);

class TextBoxPasteTest : public PasteTest
{
protected:
    void SetUp() override
    {
        PasteTest::SetUp();
        openEditor();
        // What a paste of PRIMARY would bring: a preset, as after selecting a copied one.
        holdPrimary ("{\"version\": 1, \"name\": \"Selected\", \"parameters\": {}}");
    }

    /** Save As from the preset menu: its name box once it has the keyboard focus, or null. */
    juce::TextEditor* openSaveAs()
    {
        choosePresetMenuItem (*editor, "Save As...");
        dialog = modalAlert();
        if (dialog == nullptr)
            return nullptr;
        auto* box = dialog->getTextEditor ("name");
        if (box == nullptr || ! pumpUntil ([box] { return box->hasKeyboardFocus (false); }))
            return nullptr;
        return box;
    }

    void closeSaveAs()
    {
        if (dialog != nullptr)
            dialog->exitModalState (0);
        pump (50);
    }

    /** A key pressed where the keyboard focus is, and whatever read it started run to its end. */
    void press (juce::Component& focused, const juce::KeyPress& key)
    {
        pressKey (*focused.getPeer(), key);
        ASSERT_TRUE (pumpUntil ([] { return vornel::systemclipboard::readsUnderWay() == 0; }, 20000));
        pump (50);
    }

    /** The message box a paste opened over everything else, closed; empty when there is none. */
    juce::String closeMessage()
    {
        pump();
        juce::AlertWindow* box = nullptr;
        auto* modal = juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal->getNumModalComponents() && box == nullptr; ++i) // the topmost first
            box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i));
        if (box == nullptr || box == dialog.getComponent())
            return {};
        const auto text = box->getDescription(); // the title and the message, as a screen reader has them
        box->exitModalState (0);
        pump (50);
        return text;
    }

    juce::Component::SafePointer<juce::AlertWindow> dialog;
};
} // namespace

TEST_F (TextBoxPasteTest, TheNameBoxTakesTheClipboardWholeUpTo1MiBAndNeverThePrimarySelection)
{
    const juce::String halfMegabyte = juce::String::repeatedString ("n", 500 * 1000);
    const struct
    {
        const char* label;
        juce::String served; // nothing owns CLIPBOARD when empty
        juce::String pasted;
        juce::String message;
    } cases[] {
        { "a name", "Mix Bus", "Mix Bus", "" },
        { "500 kB, sent at once", halfMegabyte, halfMegabyte, "" },
        { "1.1 MB, sent in parts", juce::String::repeatedString ("n", 1100 * 1000), "", tooLargeMessage },
        { "no owner", "", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        clipboard.reset();
        if (c.served.isNotEmpty())
            serve (c.served);
        else
            ASSERT_TRUE (waitUntilClipboardHasNoOwner());

        auto* box = openSaveAs();
        ASSERT_NE (box, nullptr);
        ASSERT_EQ (box->getText(), ""); // a factory preset is current

        press (*box, pasteKey);

        EXPECT_EQ (box->getText().length(), c.pasted.length());
        EXPECT_TRUE (box->getText() == c.pasted);
        EXPECT_EQ (closeMessage(), c.message);
        closeSaveAs();
    }

    // What was pasted is what Save takes.
    serve ("Mix Bus");
    auto* box = openSaveAs();
    ASSERT_NE (box, nullptr);
    press (*box, pasteKey);
    press (*box, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (processor->getPresetManager().getCurrentIdentity().name, "Mix Bus");
}

TEST_F (TextBoxPasteTest, TextCopiedInTheHostsOwnWindowPastesAndAnOwnerThatNeverAnswersIsReported)
{
    {
        // Answered from the message loop only, as the host's window thread answers.
        LoopSelectionOwner host ({ "UTF8_STRING", 8, "Copied In Host", false });
        ASSERT_TRUE (host.owns());
        auto* box = openSaveAs();
        ASSERT_NE (box, nullptr);
        press (*box, pasteKey);
        EXPECT_EQ (box->getText(), "Copied In Host");
        EXPECT_EQ (closeMessage(), "");
        closeSaveAs();
    }

    serve ("Never Sent");
    clipboard->stop();
    auto* box = openSaveAs();
    ASSERT_NE (box, nullptr);
    box->setText ("Typed");
    press (*box, pasteKey);
    EXPECT_EQ (box->getText(), "Typed");
    EXPECT_EQ (closeMessage(), unreadableMessage);
}

TEST_F (TextBoxPasteTest, TheNameBoxMenuPastesTheClipboard)
{
    // Copied in the host's window: the framework's own read, which waits on this thread, never
    // gets it, and then takes PRIMARY.
    LoopSelectionOwner host ({ "UTF8_STRING", 8, "From The Menu", false });
    ASSERT_TRUE (host.owns());
    auto* box = openSaveAs();
    ASSERT_NE (box, nullptr);

    // A right-click in the box opens its menu.
    const auto at = box->getLocalBounds().getCentre();
    const auto right = juce::ModifierKeys::rightButtonModifier;
    moveMouseTo (*box, at);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (right);
    sendMouse (*box, at, juce::ModifierKeys (right));
    pump (10);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (right);
    sendMouse (*box, at, juce::ModifierKeys());
    pump (300); // a menu takes a choice only some time after it opened

    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    ASSERT_EQ (dynamic_cast<juce::AlertWindow*> (menu), nullptr) << "no menu opened";
    juce::Component* paste = nullptr;
    for (auto* child : menu->getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == "Paste")
            paste = child;
    ASSERT_NE (paste, nullptr);
    ASSERT_TRUE (paste->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
    ASSERT_TRUE (pumpUntil ([] { return vornel::systemclipboard::readsUnderWay() == 0; }, 20000));
    pump (50);

    EXPECT_EQ (box->getText(), "From The Menu");
}

TEST_F (TextBoxPasteTest, AValueBoxTakesTheClipboardAndSaysWhenItCannotBeRead)
{
    auto& knob = UserAccess::eqBands (*editor)[2].freqSlider;
    auto* valueBox = valueBoxOf (knob);
    ASSERT_NE (valueBox, nullptr);

    const auto openBox = [&] {
        clickAt (*valueBox);
        return pumpUntil ([valueBox] { return valueBox->getCurrentTextEditor() != nullptr; });
    };

    setPlain ("B1_FREQ", 300.0f);
    pump();
    serve ("2k");
    ASSERT_TRUE (openBox());
    press (*valueBox->getCurrentTextEditor(), juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    press (*valueBox->getCurrentTextEditor(), pasteKey);
    press (*valueBox->getCurrentTextEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_NEAR (plain ("B1_FREQ"), 2000.0f, 0.5f);
    EXPECT_EQ (closeMessage(), "");

    setPlain ("B1_FREQ", 300.0f);
    pump();
    clipboard->stop();
    ASSERT_TRUE (openBox());
    press (*valueBox->getCurrentTextEditor(), pasteKey);
    EXPECT_EQ (closeMessage(), unreadableMessage);
    EXPECT_NEAR (plain ("B1_FREQ"), 300.0f, 0.5f);
}

TEST_F (TextBoxPasteTest, AValueBoxRefusingATextLeavesItsOwnerServingEveryoneElse)
{
    // xclip sends it in parts and serves no one else until the last has been taken.
    constexpr size_t bytes = 1100 * 1000;
    auto* valueBox = valueBoxOf (UserAccess::eqBands (*editor)[2].freqSlider);
    ASSERT_NE (valueBox, nullptr);
    setPlain ("B1_FREQ", 300.0f);
    serve (juce::String::repeatedString ("1", (int) bytes));

    for (const auto* label : { "first paste", "second paste" })
    {
        SCOPED_TRACE (label);
        ASSERT_TRUE (makeActiveApplication (*editor));
        clickAt (*valueBox);
        ASSERT_TRUE (pumpUntil ([valueBox] { return valueBox->getCurrentTextEditor() != nullptr; }));

        // Ctrl+V as the keyboard sends it, through the X server to the focused window.
        ASSERT_EQ (std::system ("xdotool key ctrl+v"), 0);
        ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }, 20000)) << "no message";
        EXPECT_EQ (vornel::systemclipboard::readsUnderWay(), 0);
        EXPECT_EQ (closeMessage(), tooLargeMessage);
        EXPECT_NEAR (plain ("B1_FREQ"), 300.0f, 0.5f);
    }
    expectOwnerStillServes (bytes);
}

TEST_F (TextBoxPasteTest, AWindowClosedWhileItsPasteIsReadEndsTheReadAndHearsNothing)
{
    serve ("Never Sent");
    clipboard->stop();
    const auto watchedBefore = juce::LinuxEventLoopInternal::getRegisteredFds();

    // A value box and the preset menu wait for the same silent owner; a second Paste meanwhile
    // starts nothing more.
    auto* valueBox = valueBoxOf (UserAccess::eqBands (*editor)[2].freqSlider);
    ASSERT_NE (valueBox, nullptr);
    clickAt (*valueBox);
    ASSERT_TRUE (pumpUntil ([valueBox] { return valueBox->getCurrentTextEditor() != nullptr; }));
    pressKey (*editor->getPeer(), pasteKey);
    choosePresetMenuItem (*editor, "Paste");
    choosePresetMenuItem (*editor, "Paste");
    EXPECT_EQ (vornel::systemclipboard::readsUnderWay(), 2);
    ASSERT_TRUE (pumpUntil ([&] { return juce::LinuxEventLoopInternal::getRegisteredFds().size() == watchedBefore.size() + 2; }))
        << "each read's connection is watched from the loop";

    // The instance goes, as a host deletes it: in a plug-in the loop is the host's, and nothing of
    // the editor may stay in it.
    editor.reset();
    EXPECT_EQ (vornel::systemclipboard::readsUnderWay(), 0);
    EXPECT_EQ (juce::LinuxEventLoopInternal::getRegisteredFds(), watchedBefore);
    processor.reset();

    // The loop runs on past the time the owner had to answer.
    pump (static_cast<int> (vornel::systemclipboard::quietLimit.count()) + 500);
    EXPECT_EQ (vornel::systemclipboard::readsUnderWay(), 0);
    EXPECT_EQ (modalAlert(), nullptr) << "no message for a window that has gone";
    EXPECT_EQ (juce::LinuxEventLoopInternal::getRegisteredFds(), watchedBefore);
}

TEST_F (TextBoxPasteTest, AValueBoxSaysNotPastedInTheEditorsThemedBoxOverTheEditor)
{
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        // Held in a window as a host holds it: the window around the editor has a look of its own.
        editor.reset();
        hostWindow.reset();
        openEditorInside (makePluginWrapperWindow, dark);
        const auto palette = UserAccess::palette (*editor);
        auto* valueBox = valueBoxOf (UserAccess::eqBands (*editor)[2].freqSlider);
        ASSERT_NE (valueBox, nullptr);
        serve ("Never Sent");
        clipboard->stop();
        clickAt (*valueBox);
        ASSERT_TRUE (pumpUntil ([valueBox] { return valueBox->getCurrentTextEditor() != nullptr; }));
        press (*valueBox->getCurrentTextEditor(), pasteKey);

        auto* box = modalAlert();
        ASSERT_NE (box, nullptr);
        ASSERT_EQ (box->getName(), "Text Not Pasted");
        ASSERT_TRUE (waitUntilPlaced (*box, editor.get())) << box->getScreenBounds().toString();
        const auto face = snapshot (*box);
        EXPECT_EQ (&box->getLookAndFeel(), &getVornelAlertWindowLookAndFeel());
        const auto ground = face.getPixelAt (face.getWidth() - 6, face.getHeight() / 3);
        EXPECT_EQ (ground, palette.panelFill) << "the theme's panel, not the framework's: " << ground.toString();
        // The warning icon's red, whole inside the place the themed box gives it.
        const auto icon = VornelAlertWindowLookAndFeel::iconArea (box->getLocalBounds().reduced (1)).toNearestIntEdges().expanded (1);
        int redOutside = 0, redInside = 0;
        for (int y = 0; y < face.getHeight(); ++y)
            for (int x = 0; x < face.getWidth(); ++x)
                if (const auto c = face.getPixelAt (x, y); c.getRed() - c.getBlue() > 40 && c.getRed() - ground.getRed() > -30)
                    ++(icon.contains (x, y) ? redInside : redOutside);
        EXPECT_GT (redInside, 20) << "no warning icon";
        EXPECT_EQ (redOutside, 0) << "red outside the icon's place";
        const auto boxArea = box->getScreenBounds(), editorArea = editor->getScreenBounds();
        EXPECT_TRUE (editorArea.contains (boxArea)) << boxArea.toString() << " in " << editorArea.toString();
        EXPECT_LE (boxArea.getCentre().getDistanceFrom (editorArea.getCentre()), 2) << boxArea.toString();

        box->exitModalState (0);
        pump (50);
    }
}
