#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "support/ChainSettings.h"
#include "support/FakeDesktopServices.h"
#include "support/TestHome.h"
#include "EditorUserSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Reaches the preset bar's private members: the buttons, the menu as built for one click and the
// dialogs' openers.
struct VornelPresetBrowserTestAccess
{
    // The preset bar lives in the window's header section.
    using Editor = VornelAudioProcessorEditor;

    static vornel::editor::PresetBar& bar (Editor& e) { return e.header.presetBar; }
    static juce::TextButton& prev (Editor& e) { return bar (e).prevPresetButton; }
    static juce::TextButton& name (Editor& e) { return bar (e).presetNameButton; }
    static juce::TextButton& next (Editor& e) { return bar (e).nextPresetButton; }
    static juce::PopupMenu menu (Editor& e) { return bar (e).buildMenu(); }
    // What Paste does with what the clipboard read found.
    static PresetManager::TextProblem paste (Editor& e, const vornel::test::FakeDesktopServices& d) { return bar (e).pasteClipboardText (d.read()); }
    static void refreshName (Editor& e) { bar (e).refreshName(); }
};

namespace
{
using Access = VornelPresetBrowserTestAccess;
using Source = PresetManager::Source;
using Problem = PresetManager::TextProblem;

void pump (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The alert window now modal, after letting pending messages run; null when there is none. */
juce::AlertWindow* openAlert()
{
    return vornel::test::ui::modalAlert();
}

/** Fills the window's "name" editor (when a name is given) and presses the button with that text. */
void answer (juce::AlertWindow& window, const juce::String& buttonText, const juce::String* name = nullptr)
{
    if (name != nullptr)
    {
        auto* editor = window.getTextEditor ("name");
        ASSERT_NE (editor, nullptr);
        editor->setText (*name);
    }

    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == buttonText)
        {
            button->triggerClick();
            for (int i = 0; i < 20; ++i)
                pump (10);
            return;
        }

    FAIL() << "no button " << buttonText;
}

/** One menu line: "Drums/Punch Glue" for an item, "[Factory]" for a header, "-" for a
    separator, "Drums>" for a submenu. */
struct MenuLine
{
    juce::String path;
    bool ticked = false;
    bool enabled = true;
    std::function<void()> action = {};
};

void flatten (const juce::PopupMenu& menu, const juce::String& prefix, std::vector<MenuLine>& lines)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back ({ prefix + "-" });
        else if (item.isSectionHeader)
            lines.push_back ({ prefix + "[" + item.text + "]" });
        else if (item.subMenu != nullptr)
        {
            lines.push_back ({ prefix + item.text + ">" });
            flatten (*item.subMenu, prefix + item.text + "/", lines);
        }
        else
            lines.push_back ({ prefix + item.text, item.isTicked, item.isEnabled, item.action });
    }
}

juce::StringArray topLevel (const juce::PopupMenu& menu)
{
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.add (item.isSeparator ? "-" : item.isSectionHeader  ? "[" + item.text + "]"
                                      : item.subMenu != nullptr ? item.text + ">"
                                                                : item.text);
    }
    return out;
}

class PresetBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<VornelAudioProcessor>();
        openEditor();
    }

    void TearDown() override
    {
        // Close anything a failed test left open, before the editor and processor go.
        while (auto* window = openAlert())
        {
            window->exitModalState (0);
            pump (50);
        }
        editor.reset();
        processor.reset();
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<VornelAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->setDesktopServices (desktop);
    }

    PresetManager& presets() { return processor->getPresetManager(); }
    juce::File folder() { return presets().presetDirectory; }
    juce::File fileOf (const juce::String& name) { return presets().getPresetFile (name); }

    std::vector<MenuLine> menuLines()
    {
        std::vector<MenuLine> lines;
        flatten (Access::menu (*editor), {}, lines);
        return lines;
    }

    const MenuLine* findLine (const juce::String& path)
    {
        static std::vector<MenuLine> lines;
        lines = menuLines();
        for (auto& line : lines)
            if (line.path == path)
                return &line;
        return nullptr;
    }

    /** Runs the action of the menu item at that path, as a click on it would. */
    void choose (const juce::String& path)
    {
        const auto* line = findLine (path);
        ASSERT_NE (line, nullptr) << path;
        ASSERT_TRUE (line->enabled) << path;
        ASSERT_TRUE (line->action != nullptr) << path;
        line->action();
    }

    float raw (const char* id) { return processor->getParameterStore().getRawParameterValue (id)->load(); }

    void setPlain (const char* id, float plain)
    {
        vornel::test::setParameter (*processor, id, plain);
    }

    /** Saves the current settings as a user preset, as the manager does for "Save As...". */
    void savePreset (const juce::String& name)
    {
        ASSERT_TRUE (presets().saveAsPreset (name)) << name;
        Access::refreshName (*editor);
    }

    juce::StringArray undoSteps()
    {
        processor->getParameterStore().copyState(); // the store records undo steps when it flushes
        return processor->getUndoManager().getUndoDescriptions();
    }

    juce::Array<juce::File> presetFiles()
    {
        return folder().findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    }

    PresetManager::Identity identity() { return presets().getCurrentIdentity(); }
    juce::String shownName() { return Access::name (*editor).getButtonText(); }

    vornel::test::ScopedTemporaryHome home;
    vornel::test::FakeDesktopServices desktop;
    std::unique_ptr<VornelAudioProcessor> processor;
    std::unique_ptr<VornelAudioProcessorEditor> editor;
};

//==============================================================================
// Menu

TEST_F (PresetBrowserTest, MenuListsEveryPresetInItsSectionWithTheFileActions)
{
    savePreset ("Warm Bus");
    presets().loadFactoryPreset (25);

    EXPECT_EQ (topLevel (Access::menu (*editor)),
               juce::StringArray ({ "Default", "-", "[Factory]", "Bass>", "Drums>", "FX>", "Guitar>", "Keys>", "Master>",
                                    "MixBus>", "Vocals>", "[Artist]", "Ilvo Quarnet>", "[User]", "My Presets>", "-",
                                    "Copy", "Paste", "-", "Save As...", "Rename...", "Delete", "-",
                                    "Open Presets Folder" }));

    // Every factory preset once, in its category submenu in table order and without its category.
    const auto& factory = getFactoryPresets();
    const auto lines = menuLines();
    auto indexOf = [&lines] (const juce::String& path) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].path == path)
                return (int) i;
        return -1;
    };
    int previousInCategory = -1;
    juce::String previousCategory;
    for (const auto& preset : factory)
    {
        if (preset.name == "Default")
            continue;
        const auto category = preset.name.upToFirstOccurrenceOf (" | ", false, false);
        const auto found = indexOf (category + "/" + preset.name.fromFirstOccurrenceOf (" | ", false, false));
        EXPECT_GE (found, 0) << preset.name;
        if (category == previousCategory)
        {
            EXPECT_GT (found, previousInCategory) << preset.name;
        }
        previousCategory = category;
        previousInCategory = found;
    }
    for (const auto& preset : getArtistPresets())
        EXPECT_GE (indexOf ("Ilvo Quarnet/" + preset.name), 0) << preset.name;
    EXPECT_GE (indexOf ("My Presets/Warm Bus"), 0);
}

TEST_F (PresetBrowserTest, MenuTicksAndEnablesFromTheCurrentIdentity)
{
    savePreset ("Warm");
    // A second file carrying the same name: listed twice, and only the entry of the file loaded is
    // ticked.
    ASSERT_TRUE (fileOf ("Warm").copyFileTo (folder().getChildFile ("Warm copy.vnpreset")));
    savePreset ("Cold");

    const auto& artist = getArtistPresets();
    const auto lastArtist = "Ilvo Quarnet/" + artist.back().name;

    struct Case
    {
        const char* label;
        std::function<void()> setUp;
        juce::StringArray ticked;
        bool fileActions;
    };
    const std::vector<Case> cases {
        { "Default", [this] { presets().loadFactoryPreset (25); }, { "Default" }, false },
        { "factory -1 counts as 0", [this] { presets().restoreState (Source::Factory, -1, "x", false); }, { "Drums/Punch Glue" }, false },
        { "factory past the table counts as the last", [this] { presets().restoreState (Source::Factory, 999, "x", false); }, { "Default" }, false },
        { "artist", [this] { presets().loadArtistPreset (0); }, { "Ilvo Quarnet/" + getArtistPresets()[0].name }, false },
        { "artist past the table", [this] { presets().restoreState (Source::Artist, 999, "x", false); }, { lastArtist }, false },
        { "unknown source", [this] { presets().restoreState ((Source) 7, 3, "Drums | Punch Glue", false); }, {}, false },
        { "user file, two files carry it", [this] { presets().loadUserPreset ("Warm"); }, { "My Presets/Warm" }, true },
        { "after Save As", [this] { savePreset ("Cold"); }, { "My Presets/Cold" }, true },
        { "after a paste", [this] {
             presets().copyPresetToClipboard (desktop);
             Access::paste (*editor, desktop);
         },
          {},
          false },
        { "restored user preset no longer listed", [this] { presets().restoreState (Source::User, 0, "Gone", true); }, {}, false },
    };

    for (const auto& c : cases)
    {
        c.setUp();
        juce::StringArray ticked;
        bool renameEnabled = false, deleteEnabled = false;
        for (const auto& line : menuLines())
        {
            if (line.ticked)
                ticked.add (line.path);
            if (line.path == "Rename...")
                renameEnabled = line.enabled;
            if (line.path == "Delete")
                deleteEnabled = line.enabled;
        }
        EXPECT_EQ (ticked, c.ticked) << c.label;
        EXPECT_EQ (renameEnabled, c.fileActions) << c.label;
        EXPECT_EQ (deleteEnabled, c.fileActions) << c.label;
    }
}

TEST_F (PresetBrowserTest, MenuItemsLoadAndRenameTheButtonAndSeeFilesChangedByHand)
{
    choose ("Drums/Punch Glue");
    EXPECT_EQ (identity().name, "Drums | Punch Glue");
    EXPECT_EQ (shownName(), "Punch Glue");

    choose ("Ilvo Quarnet/" + getArtistPresets()[2].name);
    EXPECT_EQ (identity().source, Source::Artist);
    EXPECT_EQ (identity().index, 2);
    EXPECT_EQ (shownName(), getArtistPresets()[2].name);

    savePreset ("Mine");
    choose ("Default");
    EXPECT_EQ (shownName(), "Default");
    choose ("My Presets/Mine");
    EXPECT_EQ (identity().source, Source::User);
    EXPECT_EQ (shownName(), "Mine");

    fileOf ("Mine").deleteFile();
    EXPECT_EQ (findLine ("My Presets/Mine"), nullptr) << "a file removed by hand leaves the menu at the next click";
    EXPECT_EQ (findLine ("[User]"), nullptr);

    choose ("Open Presets Folder");
    ASSERT_EQ (desktop.revealed.size(), 1);
    EXPECT_EQ (desktop.revealed[0], folder());
}

//==============================================================================
// Previous and next

TEST_F (PresetBrowserTest, PreviousAndNextWalkTheRingFromEverySource)
{
    const auto& factory = getFactoryPresets();
    const auto& artist = getArtistPresets();
    const auto lastFactory = (int) factory.size() - 1;
    const auto lastArtist = (int) artist.size() - 1;

    struct Step
    {
        const char* label;
        std::function<void()> setUp;
        bool next;
        Source source;
        int index;
        juce::String name;
    };

    auto paste = [this] {
        presets().copyPresetToClipboard (desktop);
        Access::paste (*editor, desktop);
    };

    // No user presets yet.
    const std::vector<Step> withoutUsers {
        { "fresh Default, next", [] {}, true, Source::Artist, 0, artist[0].name },
        { "Default, previous", [this] { presets().loadFactoryPreset (25); }, false, Source::Factory, 24, factory[24].name },
        { "first factory, previous wraps to the last artist", [this] { presets().loadFactoryPreset (0); }, false,
          Source::Artist, lastArtist, artist.back().name },
        { "last artist, next wraps", [this, lastArtist] { presets().loadArtistPreset (lastArtist); }, true, Source::Factory, 0,
          factory[0].name },
        { "pasted, next", paste, true, Source::Factory, 0, factory[0].name },
        { "pasted, previous", paste, false, Source::Artist, lastArtist, artist.back().name },
        { "unknown source, next", [this] { presets().restoreState ((Source) 7, 3, "odd", false); }, true, Source::Factory,
          1, factory[1].name },
    };

    for (const auto& s : withoutUsers)
    {
        s.setUp();
        (s.next ? Access::next (*editor) : Access::prev (*editor)).onClick();
        EXPECT_EQ (identity().source, s.source) << s.label;
        EXPECT_EQ (identity().index, s.index) << s.label;
        EXPECT_EQ (identity().name, s.name) << s.label;
        EXPECT_EQ (shownName(), s.name.fromFirstOccurrenceOf (" | ", false, false).isEmpty()
                                    ? s.name
                                    : s.name.fromFirstOccurrenceOf (" | ", false, false))
            << s.label;
    }

    savePreset ("a");
    savePreset ("b");

    const std::vector<Step> withUsers {
        { "last artist, next enters the user presets", [this, lastArtist] { presets().loadArtistPreset (lastArtist); }, true,
          Source::User, 0, "a" },
        { "first user, previous", [this] { presets().loadUserPreset ("a"); }, false, Source::Artist, lastArtist,
          artist.back().name },
        { "last user, next wraps", [this] { presets().loadUserPreset ("b"); }, true, Source::Factory, 0, factory[0].name },
        { "first factory, previous wraps to the last user", [this] { presets().loadFactoryPreset (0); }, false,
          Source::User, 1, "b" },
        { "pasted, previous", paste, false, Source::User, 1, "b" },
        { "last factory, next", [this, lastFactory] { presets().loadFactoryPreset (lastFactory); }, true, Source::Artist, 0,
          artist[0].name },
    };

    for (const auto& s : withUsers)
    {
        s.setUp();
        (s.next ? Access::next (*editor) : Access::prev (*editor)).onClick();
        EXPECT_EQ (identity().source, s.source) << s.label;
        EXPECT_EQ (identity().index, s.index) << s.label;
        EXPECT_EQ (identity().name, s.name) << s.label;
    }
}

//==============================================================================
// Copy and Paste

TEST_F (PresetBrowserTest, CopyThenPasteRestoresTheSettingsInOneUndoStep)
{
    presets().loadFactoryPreset (0);
    setPlain ("OUTPUT_GAIN", 3.0f);
    choose ("Copy");
    EXPECT_TRUE (desktop.clipboard.contains ("\"name\": \"Drums | Punch Glue\"")) << desktop.clipboard;

    setPlain ("OUTPUT_GAIN", -7.0f);
    undoSteps();
    choose ("Paste");

    EXPECT_NEAR (raw ("OUTPUT_GAIN"), 3.0f, 1.0e-4f);
    EXPECT_EQ (identity().source, Source::User);
    EXPECT_EQ (identity().index, -1);
    EXPECT_EQ (identity().name, "Pasted");
    EXPECT_FALSE (identity().fileBacked);
    EXPECT_EQ (shownName(), "Pasted");
    EXPECT_EQ (undoSteps()[0], "Paste Preset");

    ASSERT_TRUE (processor->getUndoManager().undo());
    EXPECT_NEAR (raw ("OUTPUT_GAIN"), -7.0f, 1.0e-4f) << "one undo step takes back the whole paste";
}

TEST_F (PresetBrowserTest, BadClipboardTextChangesNothingAndSaysWhy)
{
    presets().loadFactoryPreset (3);
    Access::refreshName (*editor);
    setPlain ("OUTPUT_GAIN", 2.0f);
    const auto before = identity();
    const auto shown = shownName();
    const auto steps = undoSteps();

    const struct
    {
        const char* text;
        Problem problem;
    } cases[] {
        { "", Problem::emptyText },
        { "not json at all", Problem::notAnObject },
        { "[1, 2, 3]", Problem::notAnObject },
        { "{\"version\": 2, \"parameters\": {\"OUTPUT_GAIN\": 0}}", Problem::wrongVersion },
        { "{\"parameters\": {\"OUTPUT_GAIN\": 0}}", Problem::wrongVersion },
        { "{\"version\": 1}", Problem::noParameters },
        { "{\"version\": 1, \"parameters\": [0, 1]}", Problem::noParameters },
    };

    for (const auto& c : cases)
    {
        desktop.clipboard = c.text;
        EXPECT_EQ (Access::paste (*editor, desktop), c.problem) << c.text;
        EXPECT_NEAR (raw ("OUTPUT_GAIN"), 2.0f, 1.0e-4f) << c.text;
        EXPECT_EQ (identity().name, before.name) << c.text;
        EXPECT_EQ (identity().index, before.index) << c.text;
        EXPECT_EQ (shownName(), shown) << c.text;
        EXPECT_EQ (undoSteps(), steps) << c.text;
        EXPECT_EQ (openAlert(), nullptr) << c.text;
    }
}

//==============================================================================
// Save As

TEST_F (PresetBrowserTest, SaveAsWritesTrimmedNameOrAsksBeforeReplacing)
{
    presets().loadFactoryPreset (0);
    choose ("Save As...");
    auto* dialog = openAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Preset As");
    EXPECT_EQ (dialog->getTextEditor ("name")->getText(), "") << "a factory preset offers no name";
    const juce::String padded ("  Warm Bus  ");
    answer (*dialog, "Save", &padded);

    EXPECT_EQ (openAlert(), nullptr);
    ASSERT_TRUE (fileOf ("Warm Bus").existsAsFile());
    EXPECT_EQ (identity().source, Source::User);
    EXPECT_EQ (identity().name, "Warm Bus");
    EXPECT_TRUE (identity().fileBacked);
    EXPECT_EQ (shownName(), "Warm Bus");

    // Same name again: asked first; Cancel keeps the file byte for byte.
    setPlain ("OUTPUT_GAIN", 4.5f);
    const auto original = fileOf ("Warm Bus").loadFileAsString();
    choose ("Save As...");
    dialog = openAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditor ("name")->getText(), "Warm Bus") << "a user preset offers its own name";
    answer (*dialog, "Save");
    auto* box = openAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Overwrite?");
    answer (*box, "Cancel");
    EXPECT_EQ (openAlert(), nullptr) << "the save dialog does not come back";
    EXPECT_EQ (fileOf ("Warm Bus").loadFileAsString(), original);

    // OK replaces it with the current settings.
    choose ("Save As...");
    answer (*openAlert(), "Save");
    answer (*openAlert(), "OK");
    const auto replaced = fileOf ("Warm Bus").loadFileAsString();
    EXPECT_NE (replaced, original);
    EXPECT_TRUE (replaced.contains ("\"OUTPUT_GAIN\": 4.5")) << replaced;
    EXPECT_EQ (presetFiles().size(), 1);
}

TEST_F (PresetBrowserTest, SaveAsWithBlankNameOrFailedWriteChangesNoFile)
{
    presets().loadFactoryPreset (2);
    const auto before = identity();

    const juce::String blank ("   ");
    choose ("Save As...");
    auto* dialog = openAlert();
    ASSERT_NE (dialog, nullptr);
    answer (*dialog, "Save", &blank);
    EXPECT_EQ (openAlert(), dialog) << "a blank name is refused and the dialog stays to say so";
    EXPECT_TRUE (dialog->getDescription().contains ("The name cannot be empty."));
    answer (*dialog, "Cancel");
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_EQ (presetFiles().size(), 0);

    // A folder where the preset file would go: the write fails and the user is told.
    ASSERT_TRUE (folder().getChildFile ("Stuck.vnpreset").createDirectory());
    const juce::String stuck ("Stuck");
    choose ("Save As...");
    answer (*openAlert(), "Save", &stuck);
    auto* report = openAlert();
    ASSERT_NE (report, nullptr) << "a failed save is reported";
    EXPECT_EQ (report->getName(), "Preset Not Saved");
    answer (*report, "OK");

    EXPECT_TRUE (folder().getChildFile ("Stuck.vnpreset").isDirectory());
    EXPECT_EQ (presetFiles().size(), 1) << "no temporary file left behind";
    EXPECT_EQ (identity().source, before.source);
    EXPECT_EQ (identity().name, before.name);
}

//==============================================================================
// Rename

TEST_F (PresetBrowserTest, RenameMovesThePresetToItsNewFile)
{
    savePreset ("Warm");
    const auto settings = fileOf ("Warm").loadFileAsString().fromFirstOccurrenceOf ("\"parameters\"", true, false);

    choose ("Rename...");
    auto* dialog = openAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Rename Preset");
    EXPECT_EQ (dialog->getTextEditor ("name")->getText(), "Warm");
    const juce::String hot ("Hot");
    answer (*dialog, "Rename", &hot);

    EXPECT_FALSE (fileOf ("Warm").exists());
    ASSERT_TRUE (fileOf ("Hot").existsAsFile());
    EXPECT_TRUE (fileOf ("Hot").loadFileAsString().contains ("\"name\": \"Hot\""));
    EXPECT_EQ (fileOf ("Hot").loadFileAsString().fromFirstOccurrenceOf ("\"parameters\"", true, false), settings);
    EXPECT_EQ (identity().name, "Hot");
    EXPECT_EQ (shownName(), "Hot");

    // The same name does nothing.
    choose ("Rename...");
    answer (*openAlert(), "Rename");
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_TRUE (fileOf ("Hot").existsAsFile());

    // Nor does a name stored with blanks around it (by an earlier version, or by hand), offered
    // back unchanged: the dialog would drop them and ask to overwrite the preset with itself.
    savePreset (" Cold ");
    const auto stored = fileOf ("Cold").loadFileAsString();
    choose ("Rename...");
    answer (*openAlert(), "Rename");
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_EQ (fileOf ("Cold").loadFileAsString(), stored);
    EXPECT_EQ (identity().name, " Cold ");
}

TEST_F (PresetBrowserTest, RenameToOtherLetterCaseKeepsOneFileWithTheNewName)
{
    savePreset ("Warm");
    choose ("Rename...");
    const juce::String upper ("WARM");
    answer (*openAlert(), "Rename", &upper);

    // A case-insensitive volume finds the old file under the new name and asks first.
    if (auto* box = openAlert())
        answer (*box, "OK");

    const auto files = presetFiles();
    ASSERT_EQ (files.size(), 1) << "the file just written is never deleted";
    EXPECT_TRUE (files[0].loadFileAsString().contains ("\"name\": \"WARM\""));
    EXPECT_EQ (identity().name, "WARM");
    EXPECT_EQ (presets().getUserPresetNames(), juce::StringArray ("WARM"));
}

TEST_F (PresetBrowserTest, RenameOntoAnotherPresetAsksAndThenReplacesIt)
{
    setPlain ("OUTPUT_GAIN", 1.5f);
    savePreset ("A");
    setPlain ("OUTPUT_GAIN", -2.5f);
    savePreset ("B");

    const juce::String a ("A");
    choose ("Rename...");
    answer (*openAlert(), "Rename", &a);
    answer (*openAlert(), "Cancel");
    EXPECT_TRUE (fileOf ("B").existsAsFile()) << "Cancel renames nothing";
    EXPECT_TRUE (fileOf ("A").loadFileAsString().contains ("\"OUTPUT_GAIN\": 1.5"));

    choose ("Rename...");
    answer (*openAlert(), "Rename", &a);
    auto* box = openAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Overwrite?");
    answer (*box, "OK");

    EXPECT_FALSE (fileOf ("B").exists());
    EXPECT_TRUE (fileOf ("A").loadFileAsString().contains ("\"OUTPUT_GAIN\": -2.5")) << "B's settings under the name A";
    EXPECT_EQ (identity().name, "A");
}

TEST_F (PresetBrowserTest, RenameWhoseWriteFailsIsReportedAndKeepsTheOldFile)
{
    savePreset ("Warm");
    const auto original = fileOf ("Warm").loadFileAsString();
    ASSERT_TRUE (folder().getChildFile ("Stuck.vnpreset").createDirectory());

    const juce::String stuck ("Stuck");
    choose ("Rename...");
    answer (*openAlert(), "Rename", &stuck);
    auto* report = openAlert();
    ASSERT_NE (report, nullptr);
    EXPECT_EQ (report->getName(), "Preset Not Renamed");
    answer (*report, "OK");

    EXPECT_EQ (fileOf ("Warm").loadFileAsString(), original);
    EXPECT_EQ (identity().name, "Warm");
    EXPECT_EQ (shownName(), "Warm");
}

//==============================================================================
// Delete

TEST_F (PresetBrowserTest, DeleteMakesTheNeighbourCurrent)
{
    struct Case
    {
        const char* label;
        juce::StringArray saved;
        juce::String current;
        Source source;
        juce::String expected;
    };
    const Case cases[] {
        { "current first: the new first", { "a", "b", "c" }, "a", Source::User, "b" },
        { "current other: the one before", { "a", "b", "c" }, "c", Source::User, "b" },
        { "only preset: the first factory preset", { "solo" }, "solo", Source::Factory, "Drums | Punch Glue" },
    };

    for (const auto& c : cases)
    {
        for (const auto& file : presetFiles())
            file.deleteFile();
        for (const auto& name : c.saved)
            savePreset (name);
        presets().loadUserPreset (c.current);

        choose ("Delete");
        auto* box = openAlert();
        ASSERT_NE (box, nullptr) << c.label;
        EXPECT_EQ (box->getName(), "Delete Preset");
        answer (*box, "OK");

        EXPECT_FALSE (fileOf (c.current).exists()) << c.label;
        EXPECT_EQ (identity().source, c.source) << c.label;
        EXPECT_EQ (identity().name, c.expected) << c.label;
        EXPECT_EQ (shownName(), c.expected.fromLastOccurrenceOf (" | ", false, false)) << c.label;
    }
    EXPECT_EQ (identity().index, 0);
}

TEST_F (PresetBrowserTest, DeleteCancelledOrOfAFileRemovedByHandLoadsNothing)
{
    savePreset ("a");
    savePreset ("b");
    presets().loadUserPreset ("b");
    const auto steps = undoSteps();

    choose ("Delete");
    answer (*openAlert(), "Cancel");
    EXPECT_TRUE (fileOf ("b").existsAsFile());

    // Removed by hand while the box was open: the user is told, and nothing is loaded.
    choose ("Delete");
    auto* box = openAlert();
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (fileOf ("b").deleteFile());
    answer (*box, "OK");
    auto* report = openAlert();
    ASSERT_NE (report, nullptr) << "a delete that found no file says so";
    EXPECT_EQ (report->getName(), "Preset Not Deleted");
    EXPECT_TRUE (report->getDescription().endsWith ("The preset file of \"b\" is no longer in the presets folder."));
    answer (*report, "OK");

    EXPECT_EQ (identity().name, "b");
    EXPECT_FALSE (identity().fileBacked) << "the name shown no longer claims a file";
    EXPECT_TRUE (fileOf ("a").existsAsFile());
    EXPECT_EQ (undoSteps(), steps) << "nothing loaded";
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_FALSE (findLine ("Delete")->enabled);
}

//==============================================================================
// Entries whose file is not named after the preset

TEST_F (PresetBrowserTest, EveryListedEntryLoadsRenamesAndDeletesTheFileItWasListedFrom)
{
    // A preset file: its name in the folder, the name it stores (none when empty) and an output
    // gain no other file of its case has, so that a load shows which file was read.
    struct Stored
    {
        juce::String fileName;
        juce::String name;
        float gain;
    };
    struct Case
    {
        const char* label;
        std::vector<Stored> files;
        juce::String entry;    // the name the menu lists
        juce::String fileName; // the file that entry must act on
        float gain;
    };
    // "Shortcut.vnpreset" is a link to Ext.vnpreset in a folder beside the presets folder.
    const juce::String link ("Shortcut.vnpreset");
    const std::vector<Case> cases {
        { "renamed by hand", { { "Moved.vnpreset", "Original", 1.0f } }, "Original", "Moved.vnpreset", 1.0f },
        { "a copy saved as X (1)", { { "X.vnpreset", "X", 2.0f }, { "X (1).vnpreset", "X", 3.0f } }, "X", "X (1).vnpreset", 3.0f },
        { "a link to a file outside the folder", {}, "Ext", link, 4.0f },
        { "beside a file storing no name", { { "Pad.vnpreset", "", 5.0f }, { "Pad copy.vnpreset", "Pad", 6.0f } }, "Pad", "Pad copy.vnpreset", 6.0f },
        { "two files storing one name, the first", { { "Twin 1.vnpreset", "Twin", 7.0f }, { "Twin 2.vnpreset", "Twin", 8.0f } }, "Twin", "Twin 1.vnpreset", 7.0f },
        { "two files storing one name, the second", { { "Twin 1.vnpreset", "Twin", 7.0f }, { "Twin 2.vnpreset", "Twin", 8.0f } }, "Twin", "Twin 2.vnpreset", 8.0f },
    };

    const auto elsewhere = home.get().getChildFile ("Elsewhere");
    const auto target = elsewhere.getChildFile ("Ext.vnpreset");
    const auto presetText = [] (const juce::String& name, float gain) {
        return "{\"version\": 1, " + (name.isEmpty() ? juce::String() : "\"name\": \"" + name + "\", ")
               + "\"parameters\": {\"OUTPUT_GAIN\": " + juce::String (gain) + "}}";
    };
    // Every entry of the folder (a link as where it leads) and the file outside.
    const auto contents = [this, &target] {
        std::map<juce::String, juce::String> found;
        for (const auto& f : folder().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            found[f.getFileName()] = f.isSymbolicLink() ? "link to " + f.getLinkedTarget().getFullPathName() : f.loadFileAsString();
        found["outside: " + target.getFullPathName()] = target.loadFileAsString();
        return found;
    };

    for (const auto* action : { "load", "rename", "delete" })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.label) + ", " + action);
            ASSERT_TRUE (folder().deleteRecursively() && folder().createDirectory().wasOk());
            ASSERT_TRUE (elsewhere.createDirectory().wasOk());
            ASSERT_TRUE (target.replaceWithText (presetText ("Ext", 4.0f)));
            if (c.fileName == link)
            {
                ASSERT_TRUE (target.createSymbolicLink (folder().getChildFile (link), false));
            }
            for (const auto& f : c.files)
            {
                ASSERT_TRUE (folder().getChildFile (f.fileName).replaceWithText (presetText (f.name, f.gain)));
            }
            presets().loadFactoryPreset (0);
            auto expected = contents();

            // Nothing is listed under a file name: a file storing no name is not listed at all.
            int listed = 0;
            for (const auto& line : menuLines())
                if (line.path.startsWith ("My Presets/"))
                {
                    ++listed;
                    EXPECT_TRUE (line.path.endsWith ("/" + c.entry)) << line.path;
                }
            const auto named = std::count_if (c.files.begin(), c.files.end(), [] (const Stored& f) { return f.name.isNotEmpty(); });
            EXPECT_EQ (listed, (int) named + (c.fileName == link ? 1 : 0));

            // The entry of that file: among entries of one name, the one whose load reads it.
            bool loaded = false;
            for (const auto& line : menuLines())
                if (! loaded && line.path == "My Presets/" + c.entry)
                {
                    line.action();
                    loaded = std::abs (raw ("OUTPUT_GAIN") - c.gain) < 1.0e-4f;
                }
            EXPECT_TRUE (loaded) << "no entry of " << c.entry << " loads " << c.fileName;
            if (! loaded)
                continue;
            EXPECT_EQ (identity().name, c.entry);
            EXPECT_TRUE (identity().fileBacked);
            EXPECT_EQ (shownName(), c.entry);
            EXPECT_EQ (openAlert(), nullptr);

            if (juce::String (action) == "rename")
            {
                const juce::String renamed ("Renamed");
                choose ("Rename...");
                auto* dialog = openAlert();
                ASSERT_NE (dialog, nullptr);
                answer (*dialog, "Rename", &renamed);
                EXPECT_EQ (openAlert(), nullptr) << "nothing to ask or report";
                const auto written = juce::JSON::parse (fileOf ("Renamed").loadFileAsString());
                EXPECT_EQ (written.getProperty ("name", {}).toString(), "Renamed");
                EXPECT_NEAR ((float) written.getProperty ("parameters", {}).getProperty ("OUTPUT_GAIN", {}), c.gain, 1.0e-4f);
                EXPECT_FALSE (fileOf ("Renamed").isSymbolicLink());
                EXPECT_EQ (identity().name, "Renamed");
                EXPECT_TRUE (identity().fileBacked);
                expected.erase (c.fileName);
                expected["Renamed.vnpreset"] = fileOf ("Renamed").loadFileAsString();
            }
            else if (juce::String (action) == "delete")
            {
                choose ("Delete");
                auto* box = openAlert();
                ASSERT_NE (box, nullptr);
                answer (*box, "OK");
                EXPECT_EQ (openAlert(), nullptr) << "nothing to report";
                expected.erase (c.fileName);
            }

            EXPECT_EQ (contents(), expected) << "the entry's own file alone changed; a link's target never";
        }
}

//==============================================================================
// The editor going away

TEST_F (PresetBrowserTest, DialogsAndMenuActionsAnsweredAfterTheEditorClosedDoNothing)
{
    savePreset ("Keep");
    const auto original = fileOf ("Keep").loadFileAsString();
    const auto lines = menuLines();

    choose ("Save As...");
    auto* save = openAlert();
    ASSERT_NE (save, nullptr);
    editor.reset();
    const juce::String fresh ("Fresh");
    answer (*save, "Save", &fresh);
    EXPECT_FALSE (fileOf ("Fresh").exists());

    openEditor();
    choose ("Rename...");
    auto* rename = openAlert();
    editor.reset();
    answer (*rename, "Rename", &fresh);
    EXPECT_EQ (fileOf ("Keep").loadFileAsString(), original);

    openEditor();
    choose ("Delete");
    auto* remove = openAlert();
    editor.reset();
    answer (*remove, "OK");
    EXPECT_TRUE (fileOf ("Keep").existsAsFile());

    // The menu built for the first editor: its actions find no editor.
    desktop.clipboard = "untouched";
    for (const auto& line : lines)
        if (line.action != nullptr && (line.path == "Copy" || line.path == "Delete" || line.path == "Save As..."))
            line.action();
    EXPECT_EQ (desktop.clipboard, "untouched");
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_EQ (presetFiles().size(), 1);
}
} // namespace
