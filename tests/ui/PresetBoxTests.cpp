// The preset boxes as a user meets them on the screen: every box that shows a name fits the editor
// however long the name, the Overwrite box names the preset it would replace, a box the window
// manager moves goes back where it showed (a user's drag stays), and a preset whose file has gone
// is never offered as saved.

#include "ui/AlertWindowLookAndFeel.h"
#include "ui/EditorUserSupport.h"
#include "ui/ScreenGrab.h"

namespace
{
using namespace vornel::test::ui;

constexpr int editorWidth = 1100;
constexpr int editorHeight = 670;

/** Fills the box's "name" field when a name is given, presses the button with that text and lets
    what it starts run. */
void press (juce::AlertWindow& box, const juce::String& buttonText, const juce::String* name = nullptr)
{
    if (name != nullptr)
    {
        auto* field = box.getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        field->setText (*name);
    }
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == buttonText)
        {
            button->triggerClick();
            pump (100);
            return;
        }
    FAIL() << "no button " << buttonText;
}

/** The preset menu's Rename and Delete as they would be offered now. */
std::pair<bool, bool> renameAndDeleteEnabled (VornelAudioProcessorEditor& editor)
{
    std::pair<bool, bool> enabled;
    const auto menu = UserAccess::presetMenu (editor);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        if (it.getItem().text == "Rename...")
            enabled.first = it.getItem().isEnabled;
        if (it.getItem().text == "Delete")
            enabled.second = it.getItem().isEnabled;
    }
    return enabled;
}

class PresetBoxTest : public OnScreenEditorTest
{
protected:
    PresetManager& presets() { return processor->getPresetManager(); }
    juce::String shownName() { return UserAccess::presetNameButton (*editor).getButtonText(); }

    /** The box now open, which must have the given title. */
    juce::AlertWindow* box (const juce::String& title)
    {
        auto* window = modalAlert();
        if (window == nullptr)
            ADD_FAILURE() << "no box " << title;
        else
            EXPECT_EQ (window->getName(), title);
        return window;
    }

    /** The box fits the editor, its text fits the box, and the name in it is shortened. */
    void expectFits (juce::AlertWindow& window, const juce::String& label)
    {
        // Placed, and the window manager done with it: a busy one may answer with an earlier size
        // for a moment.
        EXPECT_TRUE (waitUntilPlaced (window, editor.get())) << label << ": " << window.getScreenBounds().toString();
        EXPECT_LE (window.getWidth(), editorWidth) << label;
        EXPECT_LE (window.getHeight(), editorHeight) << label;

        // The title and message laid out as the box draws them, in the room beside its icon.
        auto& look = window.getLookAndFeel();
        const auto message = window.getDescription().fromFirstOccurrenceOf (window.getName() + ". ", false, false);
        juce::AttributedString text;
        text.append (window.getName(), look.getAlertWindowTitleFont());
        text.append ("\n\n" + message, look.getAlertWindowMessageFont());
        const auto room = (float) window.getWidth() - 2.0f - 80.0f;
        juce::TextLayout layout;
        layout.createLayoutWithBalancedLineLengths (text, room);
        EXPECT_LE (layout.getWidth(), room) << label << ": a line runs out of the box";
        EXPECT_LE (30.0f + layout.getHeight() + (float) look.getAlertWindowButtonHeight() + 20.0f, (float) window.getHeight())
            << label << ": the text runs under the buttons";
        for (auto* child : window.getChildren())
            EXPECT_TRUE (window.getLocalBounds().contains (child->getBounds())) << label;

        saveForViewing (grabScreen (window.getScreenBounds()), label);
    }
};
} // namespace

TEST_F (PresetBoxTest, EveryBoxThatShowsALongNameFitsTheEditor)
{
    openEditor();
    const auto utf8Repeated = [] (const char* utf8, int times) {
        return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times);
    };
    const struct
    {
        const char* label;
        juce::String name;
    } names[] {
        { "letters", utf8Repeated ("W", 3000) },
        { "words", utf8Repeated ("Long words ", 300).trim() },
        { "snowmen", utf8Repeated ("\xe2\x98\x83", 100) },
        { "notes", utf8Repeated ("\xf0\x9f\x8e\xb5", 62) },
        { "lines", utf8Repeated ("line\n", 200).trim() },
    };

    for (const auto& n : names)
    {
        const juce::String label (n.label);
        const auto& name = n.name;
        const auto stuck = "Stuck " + name; // apart from the name in its first 200 characters: a file of its own
        ASSERT_TRUE (presets().saveAsPreset (name)) << label;
        // A folder where this name's file would go: writing it fails.
        ASSERT_TRUE (presets().getPresetFile (stuck).createDirectory().wasOk()) << label;

        choosePresetMenuItem (*editor, "Save As...");
        press (*box ("Save Preset As"), "Save");
        auto* overwrite = box ("Overwrite?");
        ASSERT_NE (overwrite, nullptr) << label;
        EXPECT_TRUE (overwrite->getDescription().contains (juce::String::fromUTF8 ("\xe2\x80\xa6"))) << label << ": shortened";
        expectFits (*overwrite, label + "-overwrite");
        press (*overwrite, "Cancel");

        choosePresetMenuItem (*editor, "Save As...");
        press (*box ("Save Preset As"), "Save", &stuck);
        auto* notSaved = box ("Preset Not Saved");
        ASSERT_NE (notSaved, nullptr) << label;
        expectFits (*notSaved, label + "-not-saved");
        press (*notSaved, "OK");

        choosePresetMenuItem (*editor, "Rename...");
        press (*box ("Rename Preset"), "Rename", &stuck);
        auto* notRenamed = box ("Preset Not Renamed");
        ASSERT_NE (notRenamed, nullptr) << label;
        expectFits (*notRenamed, label + "-not-renamed");
        press (*notRenamed, "OK");

        choosePresetMenuItem (*editor, "Delete");
        auto* confirm = box ("Delete Preset");
        ASSERT_NE (confirm, nullptr) << label;
        expectFits (*confirm, label + "-delete");
        ASSERT_TRUE (presets().getPresetFile (name).deleteFile()) << label;
        press (*confirm, "OK");
        auto* gone = box ("Preset Not Deleted");
        ASSERT_NE (gone, nullptr) << label;
        expectFits (*gone, label + "-gone");
        press (*gone, "OK");
        EXPECT_EQ (modalAlert(), nullptr) << label;
    }
}

TEST_F (PresetBoxTest, ABoxMovedByTheWindowManagerGoesBackWhereItShowedUntilTheUserDragsIt)
{
    openEditor();
    const juce::String name ("Kept In Place");
    choosePresetMenuItem (*editor, "Save As...");
    press (*box ("Save Preset As"), "Save", &name);
    ASSERT_TRUE (pumpUntil ([this, &name] { return shownName() == name; }));

    choosePresetMenuItem (*editor, "Delete");
    auto* question = box ("Delete Preset");
    ASSERT_NE (question, nullptr);
    ASSERT_TRUE (waitUntilPlaced (*question, editor.get())) << question->getScreenBounds().toString();
    const auto shownAt = question->getScreenBounds();

    // A window manager that answers late puts the window at the screen's corner.
    const auto window = juce::String ((juce::pointer_sized_int) question->getPeer()->getNativeHandle());
    ASSERT_EQ (std::system (("xdotool windowmove " + window + " 0 0").toRawUTF8()), 0);
    pump (500);
    EXPECT_TRUE (waitUntilPlaced (*question, editor.get())) << question->getScreenBounds().toString();
    EXPECT_EQ (question->getScreenBounds(), shownAt);

    // The user's own drag, with the real pointer, stays where it was dropped.
    const auto grip = shownAt.getPosition() + juce::Point<int> (4, 4); // the box itself, not its text
    const auto drag = "xdotool mousemove " + juce::String (grip.x) + " " + juce::String (grip.y) + " mousedown 1 mousemove "
                      + juce::String (grip.x + 100) + " " + juce::String (grip.y + 50) + " mousemove "
                      + juce::String (grip.x + 200) + " " + juce::String (grip.y + 100) + " mouseup 1";
    ASSERT_EQ (std::system (drag.toRawUTF8()), 0);
    EXPECT_TRUE (pumpUntil ([&] { return question->getScreenPosition() == shownAt.getPosition() + juce::Point<int> (200, 100); }))
        << question->getScreenBounds().toString();
    pump (500);
    EXPECT_EQ (question->getScreenPosition(), shownAt.getPosition() + juce::Point<int> (200, 100));

    press (*question, "Cancel");
    EXPECT_TRUE (presets().getPresetFile (name).existsAsFile());
}

TEST_F (PresetBoxTest, UndoAfterDeleteShowsTheNameAsNotSavedToAFile)
{
    openEditor();
    const juce::String temp ("Temp One");

    choosePresetMenuItem (*editor, "Save As...");
    press (*box ("Save Preset As"), "Save", &temp);
    ASSERT_TRUE (pumpUntil ([this] { return shownName() == "Temp One"; }));
    EXPECT_EQ (renameAndDeleteEnabled (*editor), std::make_pair (true, true));

    choosePresetMenuItem (*editor, "Delete");
    press (*box ("Delete Preset"), "OK");
    EXPECT_FALSE (presets().getPresetFile (temp).exists());
    ASSERT_TRUE (pumpUntil ([this] { return shownName() == "Punch Glue"; })) << "the first factory preset follows";

    UserAccess::undoButton (*editor).triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return shownName() == "Temp One"; })) << "undo brings back the name";
    EXPECT_FALSE (presets().getCurrentIdentity().fileBacked);
    EXPECT_EQ (renameAndDeleteEnabled (*editor), std::make_pair (false, false)) << "no file to rename or delete";

    UserAccess::redoButton (*editor).triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return shownName() == "Punch Glue"; }));
}

TEST_F (PresetBoxTest, RenameOfAPresetWhoseFileWentSaysSoAndChangesNothing)
{
    openEditor();
    ASSERT_TRUE (presets().saveAsPreset ("Going"));
    const auto steps = processor->getUndoManager().getUndoDescriptions();

    choosePresetMenuItem (*editor, "Rename...");
    auto* dialog = box ("Rename Preset");
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (presets().getPresetFile ("Going").deleteFile()); // in a file manager, meanwhile
    const juce::String fresh ("Fresh");
    press (*dialog, "Rename", &fresh);

    auto* report = box ("Preset Not Renamed");
    ASSERT_NE (report, nullptr);
    EXPECT_TRUE (report->getDescription().endsWith ("The preset file of \"Going\" is no longer in the presets folder."));
    press (*report, "OK");

    EXPECT_FALSE (presets().getPresetFile ("Fresh").exists());
    EXPECT_EQ (presets().getCurrentIdentity().name, "Going");
    EXPECT_FALSE (presets().getCurrentIdentity().fileBacked);
    EXPECT_EQ (processor->getUndoManager().getUndoDescriptions(), steps);
    EXPECT_EQ (renameAndDeleteEnabled (*editor), std::make_pair (false, false));
}

TEST_F (PresetBoxTest, OverwriteNamesThePresetWhoseFileWouldBeReplaced)
{
    openEditor();
    const auto start = juce::String::repeatedString ("Same start ", 20);
    const struct
    {
        const char* label;
        juce::String holder; // the preset in the file the typed name's preset would go to
        juce::String typed;
    } cases[] {
        { "alike in the first 200 characters", start + "one", start + "two" },
        { "apart in a character a file name drops", "A:B", "AB" },
        { "apart in a tab", "KickHard", "Kick\tHard" },
        { "the same name", "Warm", "Warm" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (presets().presetDirectory.deleteRecursively());
        ASSERT_TRUE (presets().presetDirectory.createDirectory().wasOk());
        ASSERT_TRUE (presets().saveAsPreset (c.holder));
        ASSERT_TRUE (presets().saveAsPreset ("Mine")); // current, so Rename is offered
        const auto holderFile = presets().getPresetFile (c.holder);
        const auto holderText = holderFile.loadFileAsString();
        const auto question = "A preset named \"" + nameForAlertBox (c.holder) + "\" already exists. Overwrite?";

        for (const auto* item : { "Save As...", "Rename..." })
        {
            choosePresetMenuItem (*editor, item);
            auto* dialog = modalAlert();
            ASSERT_NE (dialog, nullptr) << item;
            press (*dialog, dialog->getName() == "Rename Preset" ? "Rename" : "Save", &c.typed);
            auto* overwrite = box ("Overwrite?");
            ASSERT_NE (overwrite, nullptr) << item;
            EXPECT_TRUE (overwrite->getDescription().endsWith (question)) << item << ": " << overwrite->getDescription();
            press (*overwrite, "Cancel");
            EXPECT_EQ (holderFile.loadFileAsString(), holderText) << item;
        }
    }
}
