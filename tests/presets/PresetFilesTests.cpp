/*
 * Tests the preset file helpers without a processor. They cover how a name becomes today's file
 * name and the names earlier versions wrote, and how a child file is confined to its folder. They
 * also cover atomic writes, bounded UTF-8 reads, comparing two paths as one file, and which folder
 * entries count as presets. Disk tests use a fresh temporary folder and list its entries
 * afterwards, so a leftover temporary file or a stray write shows as an extra name.
 */
#include "presets/PresetFileNames.h"
#include "presets/PresetFiles.h"
#include "support/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace files = vornel::presetfiles;

namespace
{
/** A fresh folder under the system temporary folder, removed afterwards. */
struct TemporaryFolder
{
    // A new UUID in the name keeps concurrent runs apart. The result of createDirectory is not
    // checked, so a failure shows up later as failed writes.
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vornel-presets-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    // This removes the folder and everything in it, including whatever a failing test leaves
    // behind.
    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Files and folders are listed without recursion and sorted case-sensitively, so any extra entry,
// such as a temporary file, breaks the comparison.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

} // namespace

TEST (PresetFiles, SanitizerTable)
{
    const auto repeated = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };
    // Two hundred and one four-byte characters are first cut to 200 characters and then cut by
    // bytes. The next case differs only in character 201, yet it gets the same hash and the same
    // file name.
    const auto guitars201 = repeated ("\xf0\x9f\x8e\xb8", 201);

    // The hash digits are pinned: a file name that changed from one version to the next would
    // leave the user's preset behind under a name nothing looks for.
    const struct
    {
        juce::String name;
        juce::String expected;
    } cases[] {
        { "a/b:c", "abc" },
        { "/\\:*?\"<>|x/\\:*?\"<>|", "x" },
        { "  My   Preset  ", "My Preset" },
        { "A\t\tB", "AB" },
        { juce::String::fromUTF8 ("a\x1b"
                                  "b\nc\rd\x7f"
                                  "e\xc2\x85"
                                  "f\xc2\x9f"),
          "abcdef" },
        { "..hidden..", "hidden" },
        { ". x .", "x" },
        { "...", "Untitled" },
        { "///", "Untitled" },
        { "", "Untitled" },
        { "   ", "Untitled" },
        { "\x1b\n", "Untitled" },
        { "..", "Untitled" },
        { "~x", "~x" },
        { "~", "~" },
        { "a..b", "a..b" },
        // Cut to 200 characters; nothing is trimmed after the cut.
        { repeated ("q", 250), repeated ("q", 200) },
        { repeated ("q", 199) + " tail", repeated ("q", 199) + " " },
        { repeated ("q", 240), repeated ("q", 200) },
        { repeated ("q", 200) + "/", repeated ("q", 200) },
        // Within 200 characters but past 255 bytes: cut by bytes, with a hash of the text.
        { repeated ("\xc3\xa9", 123), repeated ("\xc3\xa9", 123) },
        { repeated ("\xc3\xa9", 124), repeated ("\xc3\xa9", 114) + " ~5c4470dbad91bfd5" },
        { repeated ("\xe2\x98\x83", 100), repeated ("\xe2\x98\x83", 76) + " ~a8daa158d84bce69" },
        { guitars201, repeated ("\xf0\x9f\x8e\xb8", 57) + " ~f14417ca2849f5d5" },
        { guitars201.substring (0, 200) + "x", repeated ("\xf0\x9f\x8e\xb8", 57) + " ~f14417ca2849f5d5" },
        { juce::String::fromUTF8 ("Caf\xc3\xa9 | \xf0\x9f\x8e\xb8"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb8") },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (files::sanitizeFilename (c.name), c.expected) << c.name;
        // ".vnpreset" adds nine bytes, so every full file name fits in 255. For example, 123
        // two-byte characters make 246 + 9 = 255 and stay whole. With 124, 248 + 9 = 257 is too
        // long, so 114 are kept (228 bytes), followed by a space, a tilde and 16 hex digits: 246 +
        // 9 = 255.
        EXPECT_LE (files::sanitizeFilename (c.name).getNumBytesAsUTF8() + 9, 255u) << c.name;
    }
}

// Only file names that differ from today's are listed. For q×210 plus \x01, today's name is q×200,
// and the last version dropped the control character and kept q×210, since 219 bytes fit. The
// version before cut to 200 characters, giving q×200, which equals today's name and is left out.
TEST (PresetFiles, EarlierVersionsFileNamesAreTheOnesTheyWrote)
{
    const auto repeated = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };

    // The last version cut only by bytes, hashing the whole name; the one before kept control
    // characters and cut to 200 characters, which made file names too long to write for names in
    // letters of several bytes. Names whose file name never changed have none.
    const struct
    {
        juce::String name;
        juce::StringArray expected;
    } cases[] {
        { "Plain", {} },
        { repeated ("\xe2\x98\x83", 100), {} },
        { repeated ("q", 240), { repeated ("q", 240) } },
        { repeated ("a", 250), { repeated ("a", 228) + " ~924785600b73a84f" } },
        { repeated ("\xf0\x9f\x8e\xb8", 201), { repeated ("\xf0\x9f\x8e\xb8", 57) + " ~70cc7ae643331bf6" } },
        { "A\t\tB", { "A\t\tB" } },
        { "x:\ny", { "x\ny" } },
        { repeated ("q", 210) + "\x01", { repeated ("q", 210) } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (files::earlierFileNames (c.name), c.expected) << c.name;
}

// Plain names beginning with "~" or a space, or containing "..", stay directly in the folder.
// Empty, ".", "..", and anything with a slash give an empty File.
TEST (PresetFiles, ChildFilesStayInTheirFolder)
{
    // The test never creates this folder, so these checks rest on path handling alone.
    const juce::File folder ("/home/user/.config/Vornel/Presets");

    for (const auto* name : { "~x.vnpreset", "~.vnpreset", "a..b.vnpreset", " .vnpreset" })
    {
        const auto file = files::childFileInFolder (folder, name);
        EXPECT_EQ (file.getParentDirectory(), folder) << name;
        EXPECT_EQ (file.getFileName(), juce::String (name));
    }

    for (const auto* name : { "", ".", "..", "a/b.vnpreset", "/etc/passwd" })
        EXPECT_EQ (files::childFileInFolder (folder, name), juce::File()) << name;

    EXPECT_EQ (files::childFileInFolder (juce::File(), "x.vnpreset"), juce::File());
    EXPECT_EQ (files::childFileInFolder (juce::File ("/"), "x.vnpreset"), juce::File ("/x.vnpreset"));
}

// A second, shorter write must replace the whole file, leaving no tail of the longer text and no
// extra file in the folder.
TEST (PresetFiles, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaryFile)
{
    TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("Lead.vnpreset");
    const auto text = juce::String::fromUTF8 ("{\"name\": \"\xf0\x9f\x8e\xb8\"}");

    ASSERT_TRUE (files::writeFileAtomically (target, text));
    EXPECT_EQ (target.loadFileAsString(), text);
    EXPECT_EQ (target.getSize(), (juce::int64) text.getNumBytesAsUTF8()) << "no byte-order mark, no line end";

    ASSERT_TRUE (files::writeFileAtomically (target, "short"));
    EXPECT_EQ (target.loadFileAsString(), "short");
    EXPECT_EQ (namesIn (temp.folder), juce::StringArray { "Lead.vnpreset" });
}

TEST (PresetFiles, FailedWritesLeaveTheTargetByteForByte)
{
    TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("Lead.vnpreset");
    const juce::String original ("{\"version\": 1, \"name\": \"Lead\"}");
    ASSERT_TRUE (files::writeFileAtomically (target, original));
    const auto before = bytesOf (target);

    bool written = true;
    {
        // A full disk: the first bytes go out, the rest fail.
        vornel::test::ScopedFileSizeLimit limit (8);
        // The limit is scoped, so it is lifted before the checks and the writes that follow.
        written = files::writeFileAtomically (target, juce::String::repeatedString ("x", 4096));
    }
    EXPECT_FALSE (written);
    EXPECT_EQ (bytesOf (target), before);
    EXPECT_EQ (namesIn (temp.folder), juce::StringArray { "Lead.vnpreset" }) << "temporary file removed";

    // A folder standing where the file should be.
    const auto folderTarget = temp.folder.getChildFile ("Folder.vnpreset");
    // A folder with content sits at the target path. The write must fail and leave that content
    // alone.
    ASSERT_TRUE (folderTarget.getChildFile ("inside").create().wasOk());
    EXPECT_FALSE (files::writeFileAtomically (folderTarget, original));
    EXPECT_TRUE (folderTarget.getChildFile ("inside").existsAsFile());

    // A file standing where the folder should be.
    const auto blocker = temp.folder.getChildFile ("NotAFolder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // Here the parent path is a regular file, so the write must fail without touching it.
    EXPECT_FALSE (files::writeFileAtomically (blocker.getChildFile ("Lead.vnpreset"), original));
    EXPECT_EQ (blocker.loadFileAsString(), "x");

    EXPECT_FALSE (files::writeFileAtomically (juce::File(), original));
    EXPECT_EQ (namesIn (temp.folder), (juce::StringArray { "Folder.vnpreset", "Lead.vnpreset", "NotAFolder" }));
}

TEST (PresetFiles, ReadsOnlyRegularUtf8FilesUpToTheLimit)
{
    TemporaryFolder temp;
    const auto folder = temp.folder;

    const auto plain = folder.getChildFile ("plain.vnpreset");
    ASSERT_TRUE (plain.replaceWithText (juce::String::fromUTF8 ("{\"name\": \"\xc3\xa9\"}")));
    EXPECT_EQ (files::readTextFile (plain, 1024), juce::String::fromUTF8 ("{\"name\": \"\xc3\xa9\"}"));
    // A file larger than the limit yields no value rather than truncated text.
    EXPECT_FALSE (files::readTextFile (plain, 10).has_value()) << "larger than the limit";

    const auto withMark = folder.getChildFile ("mark.vnpreset");
    // These five bytes are a three-byte UTF-8 byte-order mark followed by "{}", and the mark is
    // dropped.
    ASSERT_TRUE (withMark.replaceWithData ("\xef\xbb\xbf{}", 5));
    EXPECT_EQ (files::readTextFile (withMark, 1024), juce::String ("{}"));

    const auto latin1 = folder.getChildFile ("latin1.vnpreset");
    // A lone \xe9 byte is not valid UTF-8, so the whole file is refused.
    ASSERT_TRUE (latin1.replaceWithData ("{\"name\": \"caf\xe9\"}", 16));
    EXPECT_FALSE (files::readTextFile (latin1, 1024).has_value());

    const auto empty = folder.getChildFile ("empty.vnpreset");
    ASSERT_TRUE (empty.create().wasOk());
    // An empty file reads as an empty string, which is distinct from an unreadable file.
    EXPECT_EQ (files::readTextFile (empty, 1024), juce::String());

    const auto pipe = folder.getChildFile ("pipe.vnpreset");
    // Opening a FIFO for reading blocks until a writer appears, so readTextFile must refuse
    // non-regular files rather than wait.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (files::readTextFile (pipe, 1024).has_value());
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5)) << "a pipe must not block";

    EXPECT_FALSE (files::readTextFile (folder, 1024).has_value());
    EXPECT_FALSE (files::readTextFile (folder.getChildFile ("missing.vnpreset"), 1024).has_value());
    EXPECT_FALSE (files::readTextFile (juce::File(), 1024).has_value());
}

TEST (PresetFiles, SameFileMeansSameDeviceAndInode)
{
    TemporaryFolder temp;
    const auto a = temp.folder.getChildFile ("My preset.vnpreset");
    const auto b = temp.folder.getChildFile ("Other.vnpreset");
    ASSERT_TRUE (a.replaceWithText ("a"));
    ASSERT_TRUE (b.replaceWithText ("a"));

    // Stands in for a case-insensitive volume: another path that reaches the same file.
    const auto alias = temp.folder.getChildFile ("My Preset.vnpreset");
    // A symbolic link gives a second path to the same device and inode.
    ASSERT_TRUE (a.createSymbolicLink (alias, false));

    EXPECT_TRUE (files::isSameFile (a, a));
    EXPECT_TRUE (files::isSameFile (a, alias));
    EXPECT_FALSE (files::isSameFile (a, b)) << "equal content, different files";
    EXPECT_FALSE (files::isSameFile (a, temp.folder.getChildFile ("missing.vnpreset")));
    EXPECT_FALSE (files::isSameFile (juce::File(), juce::File()));
}

// Only visible files directly in the folder with the exact lowercase ".vnpreset" ending count as
// presets.
TEST (PresetFiles, FindsVisiblePresetFilesDirectlyInTheFolder)
{
    TemporaryFolder temp;
    const auto folder = temp.folder;

    // On a case-sensitive file system "UPPER.VNPRESET" is not the file of any preset name: the
    // preset "UPPER" is "UPPER.vnpreset", so that file could be listed but never loaded.
    for (const auto* name : { "A.vnpreset", "B.vnpreset", ".hidden.vnpreset", "notes.txt", "C.vnpreset.bak",
                              "UPPER.VNPRESET", "Mixed.VnPreset", "D.vnpresetx", "vnpreset" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("{}"));
    ASSERT_TRUE (folder.getChildFile ("Sub").getChildFile ("D.vnpreset").create().wasOk());

    juce::StringArray found;
    for (const auto& file : files::findPresetFiles (folder))
        found.add (file.getFileName());
    found.sort (false);

    EXPECT_EQ (found, (juce::StringArray { "A.vnpreset", "B.vnpreset" }));
    // A missing folder, or a file passed as the folder, yields an empty list.
    EXPECT_TRUE (files::findPresetFiles (folder.getChildFile ("missing")).isEmpty());
    EXPECT_TRUE (files::findPresetFiles (folder.getChildFile ("A.vnpreset")).isEmpty());
}
