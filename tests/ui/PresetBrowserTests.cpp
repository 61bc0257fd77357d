/*
 * Drives the editor's preset browser through a shared fixture and checks what a user would see.
 * The tests cover the menu's layout, ticks and enabled actions, the previous and next ring, copy
 * and paste through a fake desktop clipboard, the Save As, Rename and Delete dialogs, and what
 * happens once the editor is gone. Actions go through choose() by menu path and answer() on the
 * box that openAlert() returns. Results are read back through identity(), shownName(), the files
 * in folder() and undoSteps(). Table-driven tests run their cases in order on one fixture, so each
 * case starts from whatever identity the case before it left.
 */
#include "ui/PresetBrowserTest.h"

namespace
{
using namespace vornel::test::presetbrowser;

//==============================================================================
// Menu

TEST_F (PresetBrowserTest, MenuListsEveryPresetInItsSectionWithTheFileActions)
{
    // Saving a user preset makes the [User] section and its My Presets submenu appear; loading
    // factory index 25 then makes Default current, the same index the tick cases below expect to
    // tick "Default".
    savePreset ("Warm Bus");
    presets().loadFactoryPreset (25);

    // Expected layout: Default alone at the top, then each section header followed by its submenus
    // (written with a trailing >), separators as "-", and last the clipboard, file and folder
    // actions.
    EXPECT_EQ (topLevel (Access::menu (*editor)),
               juce::StringArray ({ "Default", "-", "[Factory]", "Bass>", "Drums>", "FX>", "Guitar>", "Keys>", "Master>",
                                    "MixBus>", "Vocals>", "[Artist]", "Ilvo Quarnet>", "[User]", "My Presets>", "-",
                                    "Copy", "Paste", "-", "Save As...", "Rename...", "Delete", "-",
                                    "Open Presets Folder" }));

    // Every factory preset once, in its category submenu in table order and without its category.
    const auto& factory = getFactoryPresets();
    // Submenu items come back flattened with paths of the form "Submenu/Item", and indexOf matches
    // those paths exactly.
    const auto lines = menuLines();
    // Returns the position of the first line with that path, or -1 when there is none; the
    // position is what lets the loop below check order within a category.
    auto indexOf = [&lines] (const juce::String& path) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].path == path)
                return (int) i;
        return -1;
    };
    // Order is compared only between consecutive presets of the same category, so sections may sit
    // in any order against the table while each submenu keeps table order.
    int previousInCategory = -1;
    juce::String previousCategory;
    for (const auto& preset : factory)
    {
        // Default is listed at the top level instead of inside a category, so it has no
        // "Category/Name" path to find.
        if (preset.name == "Default")
            continue;
        // Factory names have the form "Category | Name"; for example "Drums | Punch Glue" must be
        // found at the path "Drums/Punch Glue".
        const auto category = preset.name.upToFirstOccurrenceOf (" | ", false, false);
        const auto found = indexOf (category + "/" + preset.name.fromFirstOccurrenceOf (" | ", false, false));
        EXPECT_GE (found, 0) << preset.name;
        // When the category changes, only the previous index is reset, with no order check against
        // the last category.
        if (category == previousCategory)
        {
            EXPECT_GT (found, previousInCategory) << preset.name;
        }
        previousCategory = category;
        previousInCategory = found;
    }
    // Artist presets carry plain names, and all of them sit under the one artist submenu.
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
    // "Cold" is saved last, so it is the current identity before the first case runs.
    savePreset ("Cold");

    const auto& artist = getArtistPresets();
    const auto lastArtist = "Ilvo Quarnet/" + artist.back().name;

    // One case: a setUp that changes the current identity, the menu paths expected to be ticked,
    // and whether Rename... and Delete are expected to be enabled.
    struct Case
    {
        const char* label;
        std::function<void()> setUp;
        juce::StringArray ticked;
        bool fileActions;
    };
    // Expected clamping: a factory index of -1 ticks the first factory entry, and 999 ticks the
    // last one (Default). An artist index past the table ticks the last artist. An unknown source
    // ticks nothing. Only a user preset tied to a listed file enables the file actions. With two
    // files both carrying "Warm", exactly one line is ticked. A paste, or a restored user preset
    // whose name no file holds, ticks nothing.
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

    // Each case reads a fresh menuLines() right after its setUp, so the ticks and enabled flags
    // reflect the identity that setUp just made.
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

// Checks that choosing an item loads it, that the button text follows, and that files changed
// outside the browser are seen the next time the menu is built.
TEST_F (PresetBrowserTest, MenuItemsLoadAndRenameTheButtonAndSeeFilesChangedByHand)
{
    // A factory item keeps the full "Category | Name" in the identity, while the button shows only
    // the part after " | ".
    choose ("Drums/Punch Glue");
    EXPECT_EQ (identity().name, "Drums | Punch Glue");
    EXPECT_EQ (shownName(), "Punch Glue");

    // The identity index of an artist preset is its position in getArtistPresets().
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

    // The file is removed outside the browser; the next menu build reads the folder again, so the
    // item goes, and the [User] header goes too because no user file is left.
    fileOf ("Mine").deleteFile();
    EXPECT_EQ (findLine ("My Presets/Mine"), nullptr) << "a file removed by hand leaves the menu at the next click";
    EXPECT_EQ (findLine ("[User]"), nullptr);

    // desktop records every reveal request; exactly one is expected, and it must be the presets
    // folder.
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
    // These last indices are the wrap points of the ring: factory entries first, then artist
    // entries, then user entries when there are any, and back to factory 0.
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

    // Copies the current preset to the fake clipboard and pastes it back, which leaves the
    // unlisted "Pasted" identity. From there next enters the ring at factory 0 and previous enters
    // at its end.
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

    // The fixture starts at Default, so the first step's empty setUp still has a known starting
    // point; Default is the last factory entry, which is why its next step is artist 0.
    for (const auto& s : withoutUsers)
    {
        s.setUp();
        (s.next ? Access::next (*editor) : Access::prev (*editor)).onClick();
        EXPECT_EQ (identity().source, s.source) << s.label;
        EXPECT_EQ (identity().index, s.index) << s.label;
        EXPECT_EQ (identity().name, s.name) << s.label;
        // The button is expected to show the text after " | " when there is any, and the whole
        // name otherwise; for example "Drums | Punch Glue" shows as "Punch Glue".
        EXPECT_EQ (shownName(), s.name.fromFirstOccurrenceOf (" | ", false, false).isEmpty()
                                    ? s.name
                                    : s.name.fromFirstOccurrenceOf (" | ", false, false))
            << s.label;
    }

    // Two saved user presets add a user section between the last artist and factory 0, with "a" at
    // index 0 and "b" at index 1.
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

    // With user presets only the identity is compared; the shown-name rule was already checked
    // above.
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
    // Factory index 0 is "Drums | Punch Glue", the name the copied JSON must carry in its "name"
    // field.
    presets().loadFactoryPreset (0);
    setPlain ("OUTPUT_GAIN", 3.0f);
    choose ("Copy");
    EXPECT_TRUE (desktop.clipboard.contains ("\"name\": \"Drums | Punch Glue\"")) << desktop.clipboard;

    setPlain ("OUTPUT_GAIN", -7.0f);
    undoSteps();
    choose ("Paste");

    // Paste must bring back the copied value of 3.0 rather than the -7.0 set later; the 1e-4
    // tolerance allows for float rounding on the way through.
    EXPECT_NEAR (raw ("OUTPUT_GAIN"), 3.0f, 1.0e-4f);
    // A pasted preset is a user preset with index -1 and no file, which is why the tick test found
    // Rename... and Delete disabled after a paste.
    EXPECT_EQ (identity().source, Source::User);
    EXPECT_EQ (identity().index, -1);
    EXPECT_EQ (identity().name, "Pasted");
    EXPECT_FALSE (identity().fileBacked);
    EXPECT_EQ (shownName(), "Pasted");
    // undoSteps() is expected to list the newest step first.
    EXPECT_EQ (undoSteps()[0], "Paste Preset");

    // One undo has to restore every value the paste changed, bringing back the -7.0 set before it.
    ASSERT_TRUE (processor->getUndoManager().undo());
    EXPECT_NEAR (raw ("OUTPUT_GAIN"), -7.0f, 1.0e-4f) << "one undo step takes back the whole paste";
}

TEST_F (PresetBrowserTest, BadClipboardTextChangesNothingAndSaysWhy)
{
    // Updates the shown name to match the loaded preset before it is recorded as the baseline.
    presets().loadFactoryPreset (3);
    Access::refreshName (*editor);
    setPlain ("OUTPUT_GAIN", 2.0f);
    const auto before = identity();
    const auto shown = shownName();
    const auto steps = undoSteps();

    // Each text is paired with the Problem that paste returns: empty text, JSON that is not an
    // object (arrays included), a version other than 1 or none at all, and a parameters field that
    // is missing or is not an object.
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

    // Each rejected text must leave the parameters, identity, shown name and undo history as they
    // were, and open no alert; the returned Problem is the only report.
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
    // A factory preset is current, so the name field is expected to start empty.
    presets().loadFactoryPreset (0);
    choose ("Save As...");
    auto* dialog = openAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Preset As");
    EXPECT_EQ (dialog->getTextEditor ("name")->getText(), "") << "a factory preset offers no name";
    const juce::String padded ("  Warm Bus  ");
    // The padded name is expected to be stored trimmed, so the file, the identity and the button
    // all use "Warm Bus".
    answer (*dialog, "Save", &padded);

    EXPECT_EQ (openAlert(), nullptr);
    ASSERT_TRUE (fileOf ("Warm Bus").existsAsFile());
    EXPECT_EQ (identity().source, Source::User);
    EXPECT_EQ (identity().name, "Warm Bus");
    EXPECT_TRUE (identity().fileBacked);
    EXPECT_EQ (shownName(), "Warm Bus");

    // Same name again: asked first; Cancel keeps the file byte for byte.
    setPlain ("OUTPUT_GAIN", 4.5f);
    // Captured before the overwrite prompt, so the file can be shown to be byte-identical after
    // Cancel.
    const auto original = fileOf ("Warm Bus").loadFileAsString();
    choose ("Save As...");
    dialog = openAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditor ("name")->getText(), "Warm Bus") << "a user preset offers its own name";
    // Confirming the offered name collides with the existing file, so an "Overwrite?" box must
    // open instead of a write.
    answer (*dialog, "Save");
    auto* box = openAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Overwrite?");
    answer (*box, "Cancel");
    // Cancel at the overwrite box ends the whole Save As; the name dialog is not shown again.
    EXPECT_EQ (openAlert(), nullptr) << "the save dialog does not come back";
    EXPECT_EQ (fileOf ("Warm Bus").loadFileAsString(), original);

    // OK replaces it with the current settings.
    choose ("Save As...");
    // The same collision, this time confirmed with OK at the overwrite box.
    answer (*openAlert(), "Save");
    answer (*openAlert(), "OK");
    const auto replaced = fileOf ("Warm Bus").loadFileAsString();
    EXPECT_NE (replaced, original);
    // The replaced file holds the 4.5 set after the first save, and there is still only one preset
    // file.
    EXPECT_TRUE (replaced.contains ("\"OUTPUT_GAIN\": 4.5")) << replaced;
    EXPECT_EQ (presetFiles().size(), 1);
}

TEST_F (PresetBrowserTest, SaveAsWithBlankNameOrFailedWriteChangesNoFile)
{
    presets().loadFactoryPreset (2);
    const auto before = identity();

    // A name made only of spaces trims to empty, so Save is refused while the dialog stays open
    // with an error line.
    const juce::String blank ("   ");
    choose ("Save As...");
    auto* dialog = openAlert();
    ASSERT_NE (dialog, nullptr);
    answer (*dialog, "Save", &blank);
    // The same dialog object is still the open alert.
    EXPECT_EQ (openAlert(), dialog) << "a blank name is refused and the dialog stays to say so";
    EXPECT_TRUE (dialog->getDescription().contains ("The name cannot be empty."));
    answer (*dialog, "Cancel");
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_EQ (presetFiles().size(), 0);

    // A folder where the preset file would go: the write fails and the user is told.
    ASSERT_TRUE (folder().getChildFile ("Stuck.vnpreset").createDirectory());
    // A directory already sits where "Stuck" would be written, which makes the save fail and
    // brings up the "Preset Not Saved" report.
    const juce::String stuck ("Stuck");
    choose ("Save As...");
    answer (*openAlert(), "Save", &stuck);
    auto* report = openAlert();
    ASSERT_NE (report, nullptr) << "a failed save is reported";
    EXPECT_EQ (report->getName(), "Preset Not Saved");
    answer (*report, "OK");

    EXPECT_TRUE (folder().getChildFile ("Stuck.vnpreset").isDirectory());
    EXPECT_EQ (presetFiles().size(), 1) << "no temporary file left behind";
    // A failed save leaves the identity on the factory preset that was loaded before.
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

    // Rename moves the preset: the old file is gone, and the new file carries the new name in its
    // "name" field.
    EXPECT_FALSE (fileOf ("Warm").exists());
    ASSERT_TRUE (fileOf ("Hot").existsAsFile());
    EXPECT_TRUE (fileOf ("Hot").loadFileAsString().contains ("\"name\": \"Hot\""));
    EXPECT_EQ (fileOf ("Hot").loadFileAsString().fromFirstOccurrenceOf ("\"parameters\"", true, false), settings);
    EXPECT_EQ (identity().name, "Hot");
    EXPECT_EQ (shownName(), "Hot");

    // The same name does nothing.
    choose ("Rename...");
    // Confirming the name unchanged closes the dialog without a prompt and writes nothing.
    answer (*openAlert(), "Rename");
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_TRUE (fileOf ("Hot").existsAsFile());

    // Nor does a name stored with blanks around it (by an earlier version, or by hand), offered
    // back unchanged: the dialog would drop them and ask to overwrite the preset with itself.
    savePreset (" Cold ");
    // The file is found under the trimmed name, yet the identity keeps " Cold " with its blanks;
    // confirming that offered name must neither prompt nor rewrite the file.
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

    // Whether or not the overwrite box appeared, exactly one file with the new name is left, and
    // the user list holds only "WARM".
    const auto files = presetFiles();
    ASSERT_EQ (files.size(), 1) << "the file just written is never deleted";
    EXPECT_TRUE (files[0].loadFileAsString().contains ("\"name\": \"WARM\""));
    EXPECT_EQ (identity().name, "WARM");
    EXPECT_EQ (presets().getUserPresetNames(), juce::StringArray ("WARM"));
}

TEST_F (PresetBrowserTest, RenameOntoAnotherPresetAsksAndThenReplacesIt)
{
    // A and B are saved with different gains, so the contents of the surviving file show which
    // preset it holds.
    setPlain ("OUTPUT_GAIN", 1.5f);
    savePreset ("A");
    setPlain ("OUTPUT_GAIN", -2.5f);
    savePreset ("B");

    const juce::String a ("A");
    choose ("Rename...");
    // "B", saved last, is current; renaming it to "A" collides, and Cancel must leave both files
    // unchanged.
    answer (*openAlert(), "Rename", &a);
    answer (*openAlert(), "Cancel");
    EXPECT_TRUE (fileOf ("B").existsAsFile()) << "Cancel renames nothing";
    EXPECT_TRUE (fileOf ("A").loadFileAsString().contains ("\"OUTPUT_GAIN\": 1.5"));

    choose ("Rename...");
    answer (*openAlert(), "Rename", &a);
    auto* box = openAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Overwrite?");
    // OK replaces A's file with B's settings under the name A and removes B's file.
    answer (*box, "OK");

    EXPECT_FALSE (fileOf ("B").exists());
    EXPECT_TRUE (fileOf ("A").loadFileAsString().contains ("\"OUTPUT_GAIN\": -2.5")) << "B's settings under the name A";
    EXPECT_EQ (identity().name, "A");
}

TEST_F (PresetBrowserTest, RenameWhoseWriteFailsIsReportedAndKeepsTheOldFile)
{
    savePreset ("Warm");
    const auto original = fileOf ("Warm").loadFileAsString();
    // The directory takes the target name, so the rename's write fails.
    ASSERT_TRUE (folder().getChildFile ("Stuck.vnpreset").createDirectory());

    const juce::String stuck ("Stuck");
    choose ("Rename...");
    answer (*openAlert(), "Rename", &stuck);
    auto* report = openAlert();
    ASSERT_NE (report, nullptr);
    EXPECT_EQ (report->getName(), "Preset Not Renamed");
    answer (*report, "OK");

    // After a failed rename the old file, the identity and the button all keep "Warm".
    EXPECT_EQ (fileOf ("Warm").loadFileAsString(), original);
    EXPECT_EQ (identity().name, "Warm");
    EXPECT_EQ (shownName(), "Warm");
}

//==============================================================================
// Delete

TEST_F (PresetBrowserTest, DeleteMakesTheNeighbourCurrent)
{
    // One case: the user names to save, the one made current before deleting, and the identity
    // expected afterwards.
    struct Case
    {
        const char* label;
        juce::StringArray saved;
        juce::String current;
        Source source;
        juce::String expected;
    };
    // Deleting the first user preset makes the new first one current, deleting any other makes the
    // one before it current, and deleting the only one falls back to factory 0.
    const Case cases[] {
        { "current first: the new first", { "a", "b", "c" }, "a", Source::User, "b" },
        { "current other: the one before", { "a", "b", "c" }, "c", Source::User, "b" },
        { "only preset: the first factory preset", { "solo" }, "solo", Source::Factory, "Drums | Punch Glue" },
    };

    for (const auto& c : cases)
    {
        // Each case starts from an empty folder, so the user list is exactly c.saved.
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
        // The shown name is the part after the last " | ", so user names show whole.
        EXPECT_EQ (shownName(), c.expected.fromLastOccurrenceOf (" | ", false, false)) << c.label;
    }
    // Checked only after the last case, the factory fallback, which lands on index 0.
    EXPECT_EQ (identity().index, 0);
}

TEST_F (PresetBrowserTest, DeleteCancelledOrOfAFileRemovedByHandLoadsNothing)
{
    savePreset ("a");
    savePreset ("b");
    presets().loadUserPreset ("b");
    // Baseline taken after loading "b", so any later load would show up as an extra undo step.
    const auto steps = undoSteps();

    choose ("Delete");
    answer (*openAlert(), "Cancel");
    EXPECT_TRUE (fileOf ("b").existsAsFile());

    // Removed by hand while the box was open: the user is told, and nothing is loaded.
    choose ("Delete");
    auto* box = openAlert();
    ASSERT_NE (box, nullptr);
    // The file goes away while the Delete question is still open.
    ASSERT_TRUE (fileOf ("b").deleteFile());
    answer (*box, "OK");
    auto* report = openAlert();
    ASSERT_NE (report, nullptr) << "a delete that found no file says so";
    EXPECT_EQ (report->getName(), "Preset Not Deleted");
    EXPECT_TRUE (report->getDescription().endsWith ("The preset file of \"b\" is no longer in the presets folder."));
    answer (*report, "OK");

    // Nothing else is loaded: the name stays "b" but is no longer file-backed, so Delete turns
    // disabled.
    EXPECT_EQ (identity().name, "b");
    EXPECT_FALSE (identity().fileBacked) << "the name shown no longer claims a file";
    EXPECT_TRUE (fileOf ("a").existsAsFile());
    EXPECT_EQ (undoSteps(), steps) << "nothing loaded";
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_FALSE (findLine ("Delete")->enabled);
}

//==============================================================================
// The editor going away

TEST_F (PresetBrowserTest, DialogsAndMenuActionsAnsweredAfterTheEditorClosedDoNothing)
{
    savePreset ("Keep");
    const auto original = fileOf ("Keep").loadFileAsString();
    // Lines built while the first editor exists; their actions are run at the end, after every
    // editor has been reset.
    const auto lines = menuLines();

    choose ("Save As...");
    auto* save = openAlert();
    ASSERT_NE (save, nullptr);
    // The editor is destroyed while its Save As dialog is still open, so answering the dialog
    // afterwards must write nothing.
    editor.reset();
    const juce::String fresh ("Fresh");
    answer (*save, "Save", &fresh);
    EXPECT_FALSE (fileOf ("Fresh").exists());

    // Each dialog gets its own fresh editor, which is then destroyed before the dialog is
    // answered.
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
    // Runs only the stale Copy, Delete and Save As actions. The clipboard must stay untouched, no
    // alert may open, and "Keep" must remain the only preset file.
    for (const auto& line : lines)
        if (line.action != nullptr && (line.path == "Copy" || line.path == "Delete" || line.path == "Save As..."))
            line.action();
    EXPECT_EQ (desktop.clipboard, "untouched");
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_EQ (presetFiles().size(), 1);
}
} // namespace
