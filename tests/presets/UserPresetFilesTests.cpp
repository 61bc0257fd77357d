// User preset files on a whole processor: the folder, saving, listing, loading and renaming.

#include "plugin/PluginProcessor.h"
#include "presets/PresetJson.h"
#include "presets/PresetManager.h"
#include "presets/PresetManagerTest.h"
#include "support/FakeDesktopServices.h"
#include "support/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sys/stat.h>

using vornel::test::PresetManagerTest;

// The folder is made lazily: only the full scan creates it and sets the scanned flag, while
// construction and the menu refresh leave the disk untouched.
TEST_F (PresetManagerTest, FolderIsCreatedOnFirstUseOnly)
{
    EXPECT_EQ (presets.presetDirectory, folder());
    EXPECT_FALSE (folder().exists()) << "construction touches no file";

    presets.refreshUserPresetList();
    EXPECT_FALSE (folder().exists()) << "the menu's refresh creates no folder";

    presets.ensureUserPresetsScanned();
    EXPECT_TRUE (folder().isDirectory());
    EXPECT_TRUE (presets.userPresetsScanned);
}

TEST_F (PresetManagerTest, SavedFileIsOneLineWithKeysInOrderAndNoExcludedParameters)
{
    // OS_FACTOR and SAT_OUTPUT_DB are in the excluded set, so setting them checks that they stay
    // out of the file's parameters object.
    set ("OS_FACTOR", 1.0f);
    set ("SAT_OUTPUT_DB", -3.0f);
    // The name has spaces at both ends and a non-ASCII character; the file name is trimmed while
    // the stored name and the list entry keep the spaces.
    ASSERT_TRUE (presets.saveAsPreset (juce::String::fromUTF8 (" Lead \xf0\x9f\x8e\xb8 ")));

    const auto file = folder().getChildFile (juce::String::fromUTF8 ("Lead \xf0\x9f\x8e\xb8.vnpreset"));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (filesInFolder().size(), 1) << "no temporary file left";

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith (juce::String::fromUTF8 ("{\"version\": 1, \"name\": \" Lead \xf0\x9f\x8e\xb8 \", \"created\": \"")))
        << "raw UTF-8, spaced as JUCE writes one line";
    // 0xEF is the first byte of a UTF-8 byte-order mark, so a file starting with it would carry
    // one.
    EXPECT_NE ((unsigned char) static_cast<const char*> (bytes.getData())[0], 0xef) << "no byte-order mark";

    const auto parsed = vornel::presetjson::parse (text);
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (memberNames (*parsed), (juce::StringArray { "version", "name", "created", "modified", "parameters", "tapeSnapshots" }));

    // Matches the form formatTimestamp produces: milliseconds, then Z for UTC or a signed
    // hours:minutes offset.
    const std::regex timestamp (R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}))");
    EXPECT_TRUE (std::regex_match (parsed->getProperty ("created", {}).toString().toStdString(), timestamp));
    EXPECT_TRUE (std::regex_match (parsed->getProperty ("modified", {}).toString().toStdString(), timestamp));

    juce::StringArray expectedIds;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! PresetManager::excludedParams.contains (ranged->getParameterID()))
                expectedIds.add (ranged->getParameterID());
    // The count is pinned, so adding a parameter or changing the excluded set shows up here.
    ASSERT_EQ (expectedIds.size(), 69);
    EXPECT_EQ (memberNames (parsed->getProperty ("parameters", {})), expectedIds);

    const auto machines = parsed->getProperty ("tapeSnapshots", {});
    // One element per machine, each naming its machine by INDEX first; the last carries INDEX 2.
    ASSERT_EQ (machines.size(), 3);
    EXPECT_EQ (memberNames (machines[2]), (juce::StringArray { "INDEX", "DRIVE", "CHAR", "MEM", "COMP", "HFSOFT", "LFBUMP", "SPEED" }));
    EXPECT_EQ ((int) machines[2].getProperty ("INDEX", -1), 2);

    expectIdentity (Source::User, 0, juce::String::fromUTF8 (" Lead \xf0\x9f\x8e\xb8 "), true);
    EXPECT_EQ (presets.userPresetNames, juce::StringArray (juce::String::fromUTF8 (" Lead \xf0\x9f\x8e\xb8 ")));
}

TEST_F (PresetManagerTest, SaveThenLoadRestoresEverySettingAndSnapshot)
{
    randomiseParameters (11);
    processor.setTapeMachineSnapshots (oddSnapshots());
    const auto saved = values (true);
    ASSERT_TRUE (presets.saveAsPreset ("Take"));
    ASSERT_TRUE (presets.saveAsPreset ("~x")) << "a name starting with ~ stays in the folder";
    EXPECT_EQ (presets.getPresetFile ("~x").getParentDirectory(), folder());
    EXPECT_TRUE (filesInFolder().contains ("~x.vnpreset"));

    // A second random state, then a factory preset, overwrite everything before the load, so each
    // value compared afterwards must come from the file; the excluded values are captured after
    // randomising because neither the factory load nor the user load may touch them.
    randomiseParameters (12);
    const auto excludedBefore = std::vector<float> { value ("OS_FACTOR"), value ("OUTPUT_PROTECT_ON"), value ("OUTPUT_CEILING_DB"),
                                                     value ("MASTER_BYPASS"), value ("SAT_OUTPUT_DB") };
    presets.loadFactoryPreset (3);

    presets.loadUserPreset ("Take");
    EXPECT_EQ (values (true), saved) << "every stored value reads back exactly";
    EXPECT_EQ (snapshots(), oddSnapshots());
    EXPECT_TRUE (processor.getTapeMachineMemory().wereRestored());
    EXPECT_EQ ((std::vector<float> { value ("OS_FACTOR"), value ("OUTPUT_PROTECT_ON"), value ("OUTPUT_CEILING_DB"),
                                     value ("MASTER_BYPASS"), value ("SAT_OUTPUT_DB") }),
               excludedBefore)
        << "excluded parameters are neither stored nor reset";
    EXPECT_EQ (undoSteps()[0], "User Preset: Take");
    expectIdentity (Source::User, 0, "Take", true);
    EXPECT_EQ (presets.userPresetNames, (juce::StringArray { "Take", "~x" }));

    // Delete as the editor does it: the file of the name, then a refresh.
    ASSERT_TRUE (presets.getPresetFile ("Take").deleteFile());
    presets.refreshUserPresetList();
    EXPECT_EQ (presets.userPresetNames, juce::StringArray ("~x"));
}

TEST_F (PresetManagerTest, ListHoldsStoredNamesOfReadableFilesOnly)
{
    copyFixtures();
    const auto f = folder();
    // Each entry below must be skipped by the scan: a FIFO, whose open for reading would wait for
    // a writer, a directory with the preset extension, a file one folder down, and a file padded
    // past a mebibyte.
    ASSERT_EQ (mkfifo (f.getChildFile ("pipe.vnpreset").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (f.getChildFile ("dir.vnpreset").createDirectory().wasOk());
    ASSERT_TRUE (f.getChildFile ("Sub").createDirectory().wasOk());
    ASSERT_TRUE (f.getChildFile ("Sub").getChildFile ("Inner.vnpreset").replaceWithText ("{\"version\": 1, \"name\": \"Inner\", \"parameters\": {}}"));
    // clang-format off
    ASSERT_TRUE (f.getChildFile ("big.vnpreset").replaceWithText ("{\"version\": 1, \"name\": \"Big\", \"parameters\": {}, \"pad\": \""
                                                                  + juce::String::repeatedString ("x", 1024 * 1024) + "\"}"));
    // clang-format on
    ASSERT_TRUE (fixtureFolder.getChildFile ("Upper.vnpreset").createSymbolicLink (f.getChildFile ("Linked.vnpreset"), false));

    const auto start = std::chrono::steady_clock::now();
    presets.ensureUserPresetsScanned();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5)) << "the pipe must not block the scan";

    // Names are the stored ones, sorted without regard to case ("alpha" before "Bar"), with
    // duplicates kept once per file; nothing from the subfolder or the padded file appears.
    EXPECT_EQ (presets.userPresetNames, (juce::StringArray { "alpha", "Bar", "Beta", "Beta", "Future", "Twin", "Twin" }));

    // A file is found by its sanitised name and is a preset's only when it holds that name:
    // Foo.vnpreset, which holds "Bar", is neither "Foo" nor "Bar".
    presets.loadUserPreset ("Foo");
    // There is no Bar.vnpreset yet, so both loads fail and the identity stays at factory 25,
    // "Default".
    presets.loadUserPreset ("Bar");
    expectIdentity (Source::Factory, 25, "Default", false);

    ASSERT_TRUE (f.getChildFile ("Foo.vnpreset").moveFileTo (f.getChildFile ("Bar.vnpreset")));
    presets.loadUserPreset ("Bar");
    // Index 1 is Bar's place in the sorted list, right after "alpha".
    expectIdentity (Source::User, 1, "Bar", true);
    EXPECT_EQ (value ("HP_FREQ"), 95.0f);
    EXPECT_EQ (value ("SAT_MACHINE"), 2.0f);
    EXPECT_EQ (value ("OS_FACTOR"), 1.0f) << "a stored excluded parameter is applied";
    EXPECT_EQ (processor.getTapeMachineSnapshot (2).drive, 9.5f);
    EXPECT_EQ (processor.getTapeMachineSnapshot (0), defaultTapeMachineSnapshots()[0]);
    EXPECT_EQ (undoSteps()[0], "User Preset: Bar");

    presets.loadUserPreset ("Twin 2"); // its file holds "Twin"
    expectIdentity (Source::User, 1, "Bar", true);
    ASSERT_TRUE (f.getChildFile ("Twin 2.vnpreset").copyFileTo (f.getChildFile ("Twin.vnpreset")));
    // After the copy, three entries store Twin, at indices 5 to 7 behind alpha, Bar, two Beta and
    // Future; Twin.vnpreset takes the last because its file name sorts after the others' (a space
    // sorts before a dot).
    presets.loadUserPreset ("Twin");
    expectIdentity (Source::User, 7, "Twin", true); // its own entry: equal names stand in file-name order
    EXPECT_EQ (value ("B1_GAIN"), -3.0f);
}

TEST_F (PresetManagerTest, LoadIgnoresFilesThatAreNotVersionOnePresets)
{
    copyFixtures();
    ASSERT_EQ (mkfifo (folder().getChildFile ("pipe.vnpreset").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (folder().getChildFile ("dir.vnpreset").createDirectory().wasOk());
    ASSERT_TRUE (folder().getChildFile ("params-array.vnpreset").replaceWithText ("{\"version\": 1, \"name\": \"A\", \"parameters\": [1]}"));

    randomiseParameters (3);
    const auto before = values();
    const auto steps = undoSteps();

    // Each name's file is one the loader must refuse, from a missing file and a FIFO to a
    // parameters array; every load must leave values, undo history and identity exactly as they
    // were.
    for (const auto* name : { "version2", "array", "garbage", "truncated", "deep", "latin1", "pipe", "dir",
                              "params-array", "missing", "hidden", ".hidden" })
    {
        presets.loadUserPreset (name);
        EXPECT_EQ (values(), before) << name;
        EXPECT_EQ (undoSteps(), steps) << name;
        expectIdentity (Source::Factory, 25, "Default", false);
    }
}

TEST_F (PresetManagerTest, RenameRewritesTheFileAndRemovesTheOldOne)
{
    ASSERT_TRUE (presets.saveAsPreset ("My preset"));
    const auto oldFile = presets.getPresetFile ("My preset");
    const auto original = vornel::presetjson::parse (oldFile.loadFileAsString());
    ASSERT_TRUE (original.has_value());
    // Loading a factory preset first puts the identity on a non-user source, which the rename must
    // keep while taking the new name.
    presets.loadFactoryPreset (0);

    // The rename rewrites the parsed document with the new name instead of saving the current
    // settings, so created and the parameters object come through unchanged although factory 0 is
    // now loaded.
    ASSERT_TRUE (presets.renamePreset ("My preset", "Other"));
    EXPECT_FALSE (oldFile.exists());
    const auto renamed = vornel::presetjson::parse (presets.getPresetFile ("Other").loadFileAsString());
    ASSERT_TRUE (renamed.has_value());
    EXPECT_EQ (memberNames (*renamed), memberNames (*original)) << "members keep their places";
    EXPECT_EQ (renamed->getProperty ("name", {}).toString(), "Other");
    EXPECT_EQ (renamed->getProperty ("created", {}).toString(), original->getProperty ("created", {}).toString());
    EXPECT_EQ (vornel::presetjson::toSingleLine (renamed->getProperty ("parameters", {})),
               vornel::presetjson::toSingleLine (original->getProperty ("parameters", {})));
    expectIdentity (Source::Factory, 0, "Other", false); // source and file flag stay as they were
    EXPECT_EQ (presets.userPresetNames, juce::StringArray ("Other"));

    // A file without "modified" gets it appended; one without "name" is no preset's to rename.
    ASSERT_TRUE (folder().getChildFile ("Bare.vnpreset").replaceWithText ("{\"version\": 1, \"parameters\": {}, \"name\": \"Bare\"}"));
    // Here name comes after parameters and there is no modified, so the rewrite keeps the given
    // order and adds modified at the end.
    ASSERT_TRUE (presets.renamePreset ("Bare", "Dressed"));
    EXPECT_EQ (memberNames (*vornel::presetjson::parse (presets.getPresetFile ("Dressed").loadFileAsString())),
               (juce::StringArray { "version", "parameters", "name", "modified" }));
    ASSERT_TRUE (folder().getChildFile ("Nameless.vnpreset").replaceWithText ("{\"version\": 1, \"parameters\": {}}"));
    EXPECT_FALSE (presets.renamePreset ("Nameless", "Named"));

    // Refused: a blank new name, an old name without a file, and a file that parses as an array; a
    // refused rename creates no new file.
    EXPECT_FALSE (presets.renamePreset ("Other", "   "));
    EXPECT_FALSE (presets.renamePreset ("Missing", "New"));
    ASSERT_TRUE (folder().getChildFile ("Broken.vnpreset").replaceWithText ("[1, 2]"));
    EXPECT_FALSE (presets.renamePreset ("Broken", "Fixed"));
    EXPECT_FALSE (presets.getPresetFile ("Fixed").exists());
    // Dressed replaced Bare, while Nameless and Broken stay where they were.
    EXPECT_EQ (filesInFolder(), (juce::StringArray { "Broken.vnpreset", "Dressed.vnpreset", "Nameless.vnpreset", "Other.vnpreset" }));
}

TEST_F (PresetManagerTest, RenameOntoAnotherPathOfTheSameFileDeletesNothing)
{
    // On a case-insensitive volume "My preset" and "My Preset" are one file; here a link gives
    // the old name a second path to the new file, which is what the rename must recognise.
    ASSERT_TRUE (presets.saveAsPreset ("My preset"));
    const auto newFile = presets.getPresetFile ("My Preset");
    const auto oldPath = presets.getPresetFile ("My preset");
    ASSERT_TRUE (oldPath.moveFileTo (newFile));
    ASSERT_TRUE (newFile.createSymbolicLink (oldPath, false));

    // The old path is a link to the new file, so the rename writes the new file and must not
    // delete the old path.
    ASSERT_TRUE (presets.renamePreset ("My preset", "My Preset"));
    EXPECT_TRUE (oldPath.exists()) << "nothing deleted";
    EXPECT_TRUE (newFile.existsAsFile());
    EXPECT_EQ (vornel::presetjson::parse (newFile.loadFileAsString())->getProperty ("name", {}).toString(), "My Preset");
}

TEST_F (PresetManagerTest, FailedWritesReturnFalseAndKeepFilesAndIdentity)
{
    // A file standing where the folder should be.
    ASSERT_TRUE (folder().getParentDirectory().createDirectory().wasOk());
    // With a plain file at the folder's path the folder cannot be created, so the save fails and
    // the blocking file keeps its text.
    ASSERT_TRUE (folder().replaceWithText ("not a folder"));
    EXPECT_FALSE (presets.saveAsPreset ("Lead"));
    EXPECT_EQ (folder().loadFileAsString(), "not a folder");
    expectIdentity (Source::Factory, 25, "Default", false);
    ASSERT_TRUE (folder().deleteFile());

    // A full disk while an earlier version of the preset exists.
    presets.userPresetsScanned = false;
    ASSERT_TRUE (presets.saveAsPreset ("Lead"));
    const auto file = presets.getPresetFile ("Lead");
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    presets.loadFactoryPreset (4);
    randomiseParameters (5);

    bool saved = true, renamed = true;
    {
        // Limits file size to 64 bytes within this scope, well below a preset file's size, so
        // writing the new content fails for both the save over the existing Lead and the rename.
        vornel::test::ScopedFileSizeLimit limit (64);
        saved = presets.saveAsPreset ("Lead");
        renamed = presets.renamePreset ("Lead", "Lead 2");
    }

    EXPECT_FALSE (saved);
    EXPECT_FALSE (renamed);
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    // The failed save never touched the existing file's bytes.
    EXPECT_EQ (after, before) << "the previous file byte for byte";
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Lead.vnpreset")) << "no temporary file, no renamed file";
    // The identity stays on factory preset 4, loaded before the failed writes; randomising
    // parameters does not change it.
    expectIdentity (Source::Factory, 4, getFactoryPresets()[4].name, false);
    EXPECT_EQ (presets.userPresetNames, juce::StringArray ("Lead"));
}

TEST_F (PresetManagerTest, BlankNamesAreRefusedButTheFolderIsCreated)
{
    EXPECT_FALSE (presets.saveAsPreset ("   "));
    EXPECT_FALSE (presets.saveAsPreset (""));
    EXPECT_TRUE (folder().isDirectory());
    EXPECT_TRUE (filesInFolder().isEmpty());

    // The colon is dropped when the name becomes a file name, so A:B and AB both map to
    // AB.vnpreset; the second save overwrites the first, and the list shows only the stored name
    // AB.
    ASSERT_TRUE (presets.saveAsPreset ("A:B"));
    ASSERT_TRUE (presets.saveAsPreset ("AB"));
    EXPECT_EQ (filesInFolder(), juce::StringArray ("AB.vnpreset")) << "names that sanitise alike share a file";
    EXPECT_EQ (presets.userPresetNames, juce::StringArray ("AB"));
}

TEST_F (PresetManagerTest, SavesOnlyFilesThatTheListShowsAndLoads)
{
    // Everything in a file but its name stays the same from save to save.
    ASSERT_TRUE (presets.saveAsPreset ("x"));
    // Only the name varies between saves, so the file for "x" minus its one name byte is the fixed
    // rest, and a name of longest ASCII bytes makes a file of exactly maximumTextBytes. For
    // example, a 4000-byte file and a limit of 10000 give rest 3999 and longest 6001.
    const auto rest = (size_t) presets.getPresetFile ("x").getSize() - 1;
    ASSERT_LT (rest, vornel::presetjson::maximumTextBytes);
    const auto longest = vornel::presetjson::maximumTextBytes - rest;
    ASSERT_TRUE (presets.getPresetFile ("x").deleteFile());

    // Builds an ASCII name of the given length, one byte per character, so bytes and characters
    // agree.
    const auto name = [] (size_t bytes) { return juce::String::repeatedString ("n", (int) bytes); };

    // A save that is refused must leave the file of its name, where there is one, as it was.
    const struct
    {
        const char* label;
        juce::String name;
        bool saved;
    } cases[] {
        { "short", "Short", true },
        { "longest that the reader accepts", name (longest), true },
        { "one byte more", name (longest + 1), false },
        { "two MiB", name (2 * 1024 * 1024), false },
        { "longest again", name (longest), true },
    };

    for (const auto& c : cases)
    {
        // The file, the list and the identity are captured before each save, so a refused save can
        // be shown to change none of them.
        const auto file = presets.getPresetFile (c.name);
        juce::MemoryBlock before;
        file.loadFileAsData (before);
        const auto namesBefore = presets.getUserPresetNames();
        const auto identityBefore = presets.getCurrentIdentity();

        // fitsInPresetFile predicts the save's outcome for every case, including the boundary at
        // longest.
        EXPECT_EQ (presets.fitsInPresetFile (c.name), c.saved) << c.label;
        EXPECT_EQ (presets.saveAsPreset (c.name), c.saved) << c.label;

        if (c.saved)
        {
            EXPECT_LE ((size_t) file.getSize(), vornel::presetjson::maximumTextBytes) << c.label;
            EXPECT_TRUE (presets.getUserPresetNames().contains (c.name)) << c.label << ": listed";
            // Switching to a factory preset first makes the user load show in the identity.
            presets.loadFactoryPreset (2);
            presets.loadUserPreset (c.name);
            EXPECT_TRUE (presets.getCurrentIdentity().name == c.name) << c.label << ": loads";
            // The undo step's text must hold the whole name, unshortened, after its fixed prefix.
            EXPECT_EQ (undoSteps()[0].length(), juce::String ("User Preset: ").length() + c.name.length()) << c.label;
        }
        else
        {
            juce::MemoryBlock after;
            file.loadFileAsData (after);
            // Compared by size first: JUCE compares two empty blocks through a null pointer.
            EXPECT_TRUE (after.getSize() == before.getSize() && (before.isEmpty() || after == before))
                << c.label << ": the file as it was, or still none";
            EXPECT_TRUE (presets.getUserPresetNames() == namesBefore) << c.label;
            EXPECT_TRUE (presets.getCurrentIdentity().name == identityBefore.name) << c.label;
            EXPECT_EQ (presets.getCurrentIdentity().source, identityBefore.source) << c.label;
        }
    }

    // A rename is refused alike, before the old file goes.
    EXPECT_FALSE (presets.renamePreset ("Short", name (longest + 1)));
    EXPECT_TRUE (presets.getPresetFile ("Short").existsAsFile());
    EXPECT_TRUE (presets.getUserPresetNames().contains ("Short"));
    // The longest-named file from the cases is removed first so the rename has a free target;
    // afterwards only the renamed file is left.
    ASSERT_TRUE (presets.getPresetFile (name (longest)).deleteFile());
    EXPECT_TRUE (presets.renamePreset ("Short", name (longest)));
    EXPECT_FALSE (presets.getPresetFile ("Short").existsAsFile());
    EXPECT_LE ((size_t) presets.getPresetFile (name (longest)).getSize(), vornel::presetjson::maximumTextBytes);
    EXPECT_EQ (presets.getUserPresetNames().size(), 1);
}

TEST_F (PresetManagerTest, ListsOnlyFilesWhoseExtensionLoads)
{
    // Linux tells letter case apart: only the exact extension is the file of a preset name.
    const struct
    {
        const char* fileName;
        const char* storedName;
        bool listed;
    } cases[] {
        { "Lower.vnpreset", "Lower", true },
        { "UPPER.VNPRESET", "Upper", false },
        { "Mixed.VnPreset", "Mixed", false },
        { "Trailing.vnpreset.txt", "Trailing", false },
    };

    ASSERT_TRUE (folder().createDirectory().wasOk());
    for (const auto& c : cases)
        // clang-format off
        ASSERT_TRUE (folder().getChildFile (c.fileName).replaceWithText (
            juce::String ("{\"version\": 1, \"name\": \"") + c.storedName + "\", \"parameters\": {\"B1_GAIN\": 5}}"));
    // clang-format on

    presets.ensureUserPresetsScanned();

    // A load by stored name looks for that name plus .vnpreset; for Upper that path does not exist
    // on a case-sensitive volume, so nothing may load, matching the list.
    for (const auto& c : cases)
    {
        EXPECT_EQ (presets.getUserPresetNames().contains (c.storedName), c.listed) << c.fileName;

        // What is listed loads; what is not listed does not load either.
        presets.loadFactoryPreset (0);
        presets.loadUserPreset (c.storedName);
        EXPECT_EQ (presets.getCurrentIdentity().name == c.storedName, c.listed) << c.fileName;
    }
}

TEST_F (PresetManagerTest, OpenPresetsFolderCreatesAndRevealsIt)
{
    vornel::test::FakeDesktopServices desktop;
    presets.revealPresetFolder (desktop);
    EXPECT_TRUE (folder().isDirectory());
    EXPECT_EQ (desktop.revealed, juce::Array<juce::File> { folder() });
    // Revealing makes the folder but leaves the scan for later, so the scanned flag stays false.
    EXPECT_FALSE (presets.userPresetsScanned);
}

TEST_F (PresetManagerTest, ArrowsStepThroughEveryFileOfOneName)
{
    // Two files storing one name, neither named after it: the arrows reach each in turn.
    ASSERT_TRUE (folder().createDirectory().wasOk());
    ASSERT_TRUE (folder().getChildFile ("Twin 1.vnpreset").replaceWithText ("{\"version\": 1, \"name\": \"Twin\", \"parameters\": {\"B1_GAIN\": 3}}"));
    ASSERT_TRUE (folder().getChildFile ("Twin 2.vnpreset").replaceWithText ("{\"version\": 1, \"name\": \"Twin\", \"parameters\": {\"B1_GAIN\": -3}}"));
    // From the last artist preset the next step moves on to the user list; Twin 1 sorts before
    // Twin 2 by file name, so the first step reaches gain 3 and the second gain -3.
    presets.loadArtistPreset ((int) getArtistPresets().size() - 1);

    presets.loadNextPreset();
    expectIdentity (Source::User, 0, "Twin", true);
    EXPECT_EQ (value ("B1_GAIN"), 3.0f);
    presets.loadNextPreset();
    expectIdentity (Source::User, 1, "Twin", true);
    EXPECT_EQ (value ("B1_GAIN"), -3.0f);
    presets.loadPreviousPreset();
    EXPECT_EQ (value ("B1_GAIN"), 3.0f);
}
