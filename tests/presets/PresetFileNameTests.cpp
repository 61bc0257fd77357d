// Names that make awkward file names, files earlier versions named otherwise, and a current preset
// whose file has gone.

#include "presets/PresetFileNames.h"
#include "presets/PresetFiles.h"
#include "presets/PresetJson.h"
#include "presets/PresetManagerTest.h"

#include <gtest/gtest.h>

using vornel::test::PresetManagerTest;

namespace
{
juce::String utf8Repeated (const char* utf8, int times)
{
    return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times);
}

bool hasControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return true;
    return false;
}

/** A preset file as an earlier version wrote it for that name, under the file name it gave it. */
void writeEarlierFile (const juce::File& folder, const juce::String& fileName, const juce::String& name, float outputGain)
{
    const auto file = vornel::presetfiles::childFileInFolder (folder, fileName + ".vnpreset");
    juce::DynamicObject::Ptr parameters (new juce::DynamicObject());
    parameters->setProperty ("OUTPUT_GAIN", outputGain);
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("version", 1);
    object->setProperty ("name", name);
    object->setProperty ("parameters", juce::var (parameters.get()));
    ASSERT_TRUE (vornel::presetfiles::writeFileAtomically (file, vornel::presetjson::toSingleLine (juce::var (object.get()))))
        << file.getFullPathName();
}
} // namespace

TEST_F (PresetManagerTest, AnyNameSavesToAShortFileNameAndLoadsBackExactly)
{
    const auto longAscii = juce::String::repeatedString ("Long ", 600);
    const struct
    {
        const char* label;
        juce::String name;
    } cases[] {
        { "100 snowmen (300 bytes)", utf8Repeated ("\xe2\x98\x83", 100) },
        { "124 e-acute (248 bytes)", utf8Repeated ("\xc3\xa9", 124) },
        { "62 notes (248 bytes)", utf8Repeated ("\xf0\x9f\x8e\xb5", 62) },
        { "3000 bytes of ASCII", longAscii },
        { "alike, one", utf8Repeated ("\xe2\x98\x83", 100) + "one" },
        { "alike, two", utf8Repeated ("\xe2\x98\x83", 100) + "two" },
        { "escape", "Esc\x1b[31m red" },
        { "line feed", "Two\nlines" },
        { "carriage return", "Back\rwards" },
        { "delete", "Del\x7f here" },
        { "C1 controls", juce::String::fromUTF8 ("Next\xc2\x85line \xc2\x9b"
                                                 "csi") },
        { "only control characters", "\x1b\x7f" },
    };

    int i = 0;
    for (const auto& c : cases)
    {
        const auto gain = -12.0f + (float) i++;
        set ("OUTPUT_GAIN", gain);
        ASSERT_TRUE (presets.saveAsPreset (c.name)) << c.label;

        const auto file = presets.getPresetFile (c.name);
        EXPECT_TRUE (file.existsAsFile()) << c.label;
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u) << c.label;
        EXPECT_FALSE (hasControlCharacter (file.getFileName())) << c.label;
        EXPECT_TRUE (presets.getUserPresetNames().contains (c.name)) << c.label;

        presets.loadFactoryPreset (1);
        presets.loadUserPreset (c.name);
        EXPECT_TRUE (presets.getCurrentIdentity().name == c.name) << c.label << ": the name exactly as typed";
        EXPECT_TRUE (presets.getCurrentIdentity().fileBacked) << c.label;
        EXPECT_EQ (value ("OUTPUT_GAIN"), gain) << c.label << ": its own settings";
    }

    EXPECT_EQ (filesInFolder().size(), (int) std::size (cases)) << "every name has a file of its own";
}

TEST_F (PresetManagerTest, NamesAlikeInTheirFirst200CharactersShareAFile)
{
    const auto start = juce::String::repeatedString ("Same start ", 20);
    set ("OUTPUT_GAIN", 1.0f);
    ASSERT_TRUE (presets.saveAsPreset (start + "one"));
    EXPECT_EQ (presets.presetReplacedBy (start + "two"), start + "one") << "Save As asks before replacing it";
    set ("OUTPUT_GAIN", 2.0f);
    ASSERT_TRUE (presets.saveAsPreset (start + "two"));

    EXPECT_EQ (filesInFolder(), juce::StringArray { start.substring (0, 200) + ".vnpreset" });
    EXPECT_EQ (presets.getUserPresetNames(), juce::StringArray { start + "two" });
}

TEST_F (PresetManagerTest, FilesNamedByEarlierVersionsLoadRenameAndDelete)
{
    ASSERT_TRUE (folder().createDirectory().wasOk());
    const auto repeated = [] (const char* text, int times) { return juce::String::repeatedString (text, times); };
    const struct
    {
        juce::String name;
        juce::String fileName;
    } earlier[] {
        // The last version: every character but control characters, cut only by bytes.
        { repeated ("q", 240), repeated ("q", 240) },
        { repeated ("a", 250), repeated ("a", 228) + " ~924785600b73a84f" },
        // The one before: control characters kept, cut to 200 characters.
        { "Tab\tand\nline", "Tab\tand\nline" },
        { "Bell\x07", "Bell\x07" },
    };
    for (size_t i = 0; i < std::size (earlier); ++i)
        writeEarlierFile (folder(), earlier[i].fileName, earlier[i].name, 3.0f + (float) i);

    presets.ensureUserPresetsScanned();
    for (size_t i = 0; i < std::size (earlier); ++i)
    {
        presets.loadFactoryPreset (0);
        presets.loadUserPreset (earlier[i].name);
        EXPECT_TRUE (presets.getCurrentIdentity().name == earlier[i].name) << i;
        EXPECT_TRUE (presets.getCurrentIdentity().fileBacked) << i;
        EXPECT_EQ (value ("OUTPUT_GAIN"), 3.0f + (float) i) << i;
    }

    // An earlier file is a name's only when it stores that name: many long names once shared one.
    const auto before = presets.getCurrentIdentity();
    presets.loadUserPreset (repeated ("q", 240) + ":");
    EXPECT_TRUE (presets.getCurrentIdentity().name == before.name);

    // Rename moves a preset to today's file name and removes the old file.
    ASSERT_TRUE (presets.renamePreset (repeated ("q", 240), "Short"));
    ASSERT_TRUE (presets.renamePreset (repeated ("a", 250), repeated ("a", 250) + "b"));
    EXPECT_TRUE (presets.getPresetFile ("Short").existsAsFile());
    EXPECT_EQ (presets.getPresetFile (repeated ("a", 251)).getFileName(), repeated ("a", 200) + ".vnpreset");
    EXPECT_TRUE (presets.getPresetFile (repeated ("a", 251)).existsAsFile());

    // Delete finds the old file; a second delete finds nothing.
    EXPECT_EQ (presets.deletePreset ("Bell\x07"), PresetManager::DeleteResult::deleted);
    EXPECT_EQ (presets.deletePreset ("Bell\x07"), PresetManager::DeleteResult::missing);

    // Saving a name an earlier version's file holds replaces that preset: one file, listed once.
    ASSERT_TRUE (presets.saveAsPreset ("Tab\tand\nline"));

    // A name this version cuts by bytes renames and deletes like any other.
    const auto snowmen = utf8Repeated ("\xe2\x98\x83", 100);
    ASSERT_TRUE (presets.saveAsPreset (snowmen + "one"));
    ASSERT_TRUE (presets.renamePreset (snowmen + "one", snowmen + "two"));
    EXPECT_EQ (presets.findPresetFile (snowmen + "one"), juce::File());
    EXPECT_EQ (presets.deletePreset (snowmen + "two"), PresetManager::DeleteResult::deleted);

    juce::StringArray expected { "Short.vnpreset", repeated ("a", 200) + ".vnpreset", "Tabandline.vnpreset" };
    expected.sort (false);
    EXPECT_EQ (filesInFolder(), expected);
    EXPECT_EQ (presets.getUserPresetNames().size(), 3);
}

TEST_F (PresetManagerTest, UndoAfterDeleteBringsBackTheNameWithoutItsFile)
{
    set ("OUTPUT_GAIN", 2.0f);
    ASSERT_TRUE (presets.saveAsPreset ("Temp One"));
    set ("OUTPUT_GAIN", 5.0f);
    ASSERT_TRUE (presets.saveAsPreset ("Keeper"));
    presets.loadUserPreset ("Temp One");
    presets.loadUserPreset ("Keeper");

    EXPECT_EQ (presets.deletePreset ("Temp One"), PresetManager::DeleteResult::deleted);
    expectIdentity (Source::User, 0, "Keeper", true);

    auto& history = processor.getUndoManager();
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (value ("OUTPUT_GAIN"), 2.0f) << "the values come back";
    expectIdentity (Source::User, -1, "Temp One", false);
    ASSERT_TRUE (history.redo());
    expectIdentity (Source::User, 0, "Keeper", true);

    // Redo too, with a file removed in a file manager while the list still names it.
    ASSERT_TRUE (history.undo());
    ASSERT_TRUE (presets.getPresetFile ("Keeper").deleteFile());
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (value ("OUTPUT_GAIN"), 5.0f);
    expectIdentity (Source::User, -1, "Keeper", false);
}

TEST_F (PresetManagerTest, ARescanOrRestoreDropsTheClaimOnAFileThatWent)
{
    ASSERT_TRUE (presets.saveAsPreset ("Solo"));
    ASSERT_TRUE (presets.saveAsPreset ("Copied"));
    ASSERT_TRUE (presets.getPresetFile ("Copied").copyFileTo (folder().getChildFile ("Copied copy.vnpreset")));

    // Restored from a state or an A/B slot after the file went, before any rescan.
    ASSERT_TRUE (presets.getPresetFile ("Solo").deleteFile());
    presets.restoreState (Source::User, 0, "Solo", true);
    expectIdentity (Source::User, -1, "Solo", false);

    // Removed in a file manager while current: the next rescan notices.
    ASSERT_TRUE (presets.saveAsPreset ("Solo"));
    ASSERT_TRUE (presets.getPresetFile ("Solo").deleteFile());
    expectIdentity (Source::User, 2, "Solo", true);
    presets.refreshUserPresetList();
    expectIdentity (Source::User, -1, "Solo", false);

    // Another file still holds the name: that one is still listed and loads.
    presets.loadUserPreset ("Copied");
    ASSERT_TRUE (presets.getPresetFile ("Copied").deleteFile());
    presets.refreshUserPresetList();
    expectIdentity (Source::User, 0, "Copied", true);
}

TEST_F (PresetManagerTest, ARescanNoticesAPresetFilePutBackByHand)
{
    ASSERT_TRUE (presets.saveAsPreset ("Alpha"));
    ASSERT_TRUE (presets.saveAsPreset ("Solo"));
    const auto file = presets.getPresetFile ("Solo");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    ASSERT_TRUE (file.deleteFile());
    presets.refreshUserPresetList();
    expectIdentity (Source::User, -1, "Solo", false);

    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    presets.refreshUserPresetList();
    expectIdentity (Source::User, 1, "Solo", true);

    // A pasted preset never claims a file that happens to store its name.
    ASSERT_TRUE (presets.applyPresetText (presets.getPresetText()) == Problem::none);
    ASSERT_TRUE (presets.saveAsPreset ("Pasted"));
    ASSERT_TRUE (presets.applyPresetText (presets.getPresetText()) == Problem::none);
    presets.refreshUserPresetList();
    expectIdentity (Source::User, -1, "Pasted", false);
}

// Today's file of a name may hold another preset (names alike in their first 200 characters, or
// apart only in characters a file name drops) while the name itself is kept under an earlier
// version's file name, or nowhere. Only a file holding exactly the name is that preset's.
TEST_F (PresetManagerTest, OnlyAFileHoldingExactlyTheNameIsThatPreset)
{
    const auto letters = [] (int count) { return juce::String::repeatedString ("a", count); };
    const struct
    {
        const char* label;
        juce::String holder;      // the name stored in the sought name's file of today
        juce::String sought;      // the name loaded, renamed and deleted
        juce::String earlierFile; // where an earlier version kept the sought name; empty: nowhere
    } cases[] {
        { "control character kept by the version before last", "KickHard", "Kick\tHard", "Kick\tHard" },
        { "250 letters in the last version's hashed file", letters (201), letters (250), letters (228) + " ~924785600b73a84f" },
        { "apart only in a character a file name drops", "A:B", "AB", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto hasOwnFile = c.earlierFile.isNotEmpty();
        ASSERT_TRUE (folder().deleteRecursively());
        ASSERT_TRUE (folder().createDirectory().wasOk());
        set ("OUTPUT_GAIN", -6.0f);
        ASSERT_TRUE (presets.saveAsPreset (c.holder));
        const auto holderFile = presets.getPresetFile (c.holder);
        ASSERT_EQ (holderFile, presets.getPresetFile (c.sought));
        const auto holderText = holderFile.loadFileAsString();
        const auto writeSought = [&] {
            if (hasOwnFile)
                writeEarlierFile (folder(), c.earlierFile, c.sought, 4.0f);
            presets.refreshUserPresetList();
        };
        const auto expectHolderKept = [&] (const char* after) {
            EXPECT_TRUE (holderFile.loadFileAsString() == holderText) << after << ": the other preset's file is kept";
            EXPECT_TRUE (presets.getUserPresetNames().contains (c.holder)) << after;
        };
        writeSought();
        EXPECT_EQ (presets.presetReplacedBy (c.sought), c.holder) << "what saving the sought name replaces";

        presets.loadFactoryPreset (0);
        const auto factory = presets.getCurrentIdentity();
        const auto factoryGain = value ("OUTPUT_GAIN");
        presets.loadUserPreset (c.sought);
        EXPECT_TRUE (presets.getCurrentIdentity().name == (hasOwnFile ? c.sought : factory.name));
        EXPECT_EQ (presets.getCurrentIdentity().source, hasOwnFile ? Source::User : Source::Factory);
        EXPECT_EQ (value ("OUTPUT_GAIN"), hasOwnFile ? 4.0f : factoryGain);

        EXPECT_EQ (presets.deletePreset (c.sought), hasOwnFile ? PresetManager::DeleteResult::deleted : PresetManager::DeleteResult::missing);
        expectHolderKept ("delete");
        EXPECT_FALSE (presets.getUserPresetNames().contains (c.sought));

        writeSought();
        EXPECT_EQ (presets.renamePreset (c.sought, "Renamed"), hasOwnFile);
        expectHolderKept ("rename");
        EXPECT_EQ (presets.getPresetFile ("Renamed").existsAsFile(), hasOwnFile);
        EXPECT_FALSE (presets.getUserPresetNames().contains (c.sought));
    }
}
