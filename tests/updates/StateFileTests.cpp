/*
 * Tests the state-file helpers on a real folder under a temporary home. readStateFile turns
 * anything that isn't a JSON object into an empty object and flags only an oversized file to be
 * left alone. writeStateFile writes one line of JSON in a single step, and writeNewStateFile
 * refuses to replace any entry already at the path, even when hard links or no-replace renames are
 * unavailable. Failures report which step failed and its errno, and no temporary file is left
 * behind either way.
 */
#include "updates/StateFile.h"
#include "support/TestHome.h"
#include "updates/Json.h"
#include "updates/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using hvk::updates::readStateFile;
using hvk::updates::writeStateFile;

namespace
{
class StateFile : public ::testing::Test
{
protected:
    StateFile() { folder.createDirectory(); }

    // home must be declared before folder and file, because members are initialised in declaration
    // order and both paths are built from home.
    vornel::test::ScopedTemporaryHome home;
    juce::File folder = home.get().getChildFile ("state");
    juce::File file = folder.getChildFile ("vornel.json");
};

/** A state object of exactly `bytes` bytes of text. */
juce::String stateOfSize (size_t bytes)
{
    const std::string head = "{\"automatic\":false,\"pad\":\"";
    // The head takes 26 bytes and the closing quote and brace take 2, so bytes must be at least
    // 28. For example, bytes = 30 gives a pad of two x characters.
    return juce::String (head + std::string (bytes - head.size() - 2, 'x') + "\"}");
}
} // namespace

TEST_F (StateFile, WhatReadsAsAnEmptyObject)
{
    const auto text = [this] { return hvk::updates::json::toSingleLine (readStateFile (file).state); };
    // The inputs are an empty file, an array, a number, a string, null, a truncated object and an
    // object followed by a second value. Each one reads as {}.
    const char* const texts[] = { "", "[1,2]", "7", "\"text\"", "null", "{\"automatic\":false", "{\"a\":1}\n{}" };

    // Malformed files are the product's own and may be replaced.
    for (const auto* t : texts)
    {
        ASSERT_TRUE (file.replaceWithText (t));
        EXPECT_EQ (text(), "{}") << t;
        EXPECT_FALSE (readStateFile (file).leaveAlone) << t;
    }

    // Not UTF-8.
    ASSERT_TRUE (file.replaceWithData ("{\"a\":\"\xff\"}", 10));
    EXPECT_EQ (text(), "{}");
    EXPECT_FALSE (readStateFile (file).leaveAlone);

    file.deleteFile();
    EXPECT_EQ (text(), "{}");
    EXPECT_FALSE (readStateFile (file).leaveAlone);
}

TEST_F (StateFile, ReadsUpToTheLimitAndLeavesALargerFileAlone)
{
    ASSERT_TRUE (file.replaceWithText (stateOfSize (hvk::updates::kMaximumStateFileBytes)));
    ASSERT_EQ (file.getSize(), hvk::updates::kMaximumStateFileBytes);
    EXPECT_FALSE (static_cast<bool> (readStateFile (file).state["automatic"]));
    EXPECT_FALSE (readStateFile (file).leaveAlone);

    // A file one byte over the limit is not parsed at all and is flagged leaveAlone, so it is
    // never overwritten.
    ASSERT_TRUE (file.replaceWithText (stateOfSize (hvk::updates::kMaximumStateFileBytes + 1)));
    EXPECT_FALSE (readStateFile (file).state.hasProperty ("automatic"));
    EXPECT_TRUE (readStateFile (file).leaveAlone);
}

TEST_F (StateFile, ANewStateFileNeverReplacesAnything)
{
    auto state = juce::var (new juce::DynamicObject());
    state.getDynamicObject()->setProperty ("beta", true);
    ASSERT_TRUE (hvk::updates::writeNewStateFile (file, state));
    EXPECT_EQ (file.loadFileAsString(), "{\"beta\":true}");

    // An existing file, and a dangling link (a plain existence check would miss it).
    EXPECT_FALSE (hvk::updates::writeNewStateFile (file, juce::var (new juce::DynamicObject())));
    EXPECT_EQ (file.loadFileAsString(), "{\"beta\":true}");

    const auto link = folder.getChildFile ("link.json");
    // A link to a missing target doesn't exist as a file, yet writeNewStateFile must still treat
    // the path as taken.
    ASSERT_EQ (::symlink ("nowhere", link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (hvk::updates::writeNewStateFile (link, state));
    EXPECT_TRUE (link.isSymbolicLink());

    // No temporary file stays behind either way.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (StateFile, WithoutHardLinksANewStateFileIsStillWrittenAndStillReplacesNothing)
{
    auto state = vornel::test::object();
    state.getDynamicObject()->setProperty ("automatic", false);

    struct Entry
    {
        const char* what;
        std::function<bool (const juce::File&)> make; // what stands at the path beforehand
    };
    const Entry entries[] {
        { "nothing", [] (const juce::File&) { return true; } },
        { "a file", [] (const juce::File& f) { return f.replaceWithText ("{\"beta\":true}"); } },
        { "a folder", [] (const juce::File& f) { return f.getChildFile ("keep").create().wasOk(); } },
        { "a named pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a dangling link", [] (const juce::File& f) { return ::symlink ("nowhere", f.getFullPathName().toRawUTF8()) == 0; } },
    };

    for (const bool noReplacingRename : { false, true })
        for (const auto& entry : entries)
        {
            // The outer loop repeats every entry with renameNoReplace also failing, which tests
            // the second fallback path.
            SCOPED_TRACE (juce::String (entry.what) + (noReplacingRename ? ", no RENAME_NOREPLACE" : ""));
            // The folder is rebuilt on every round so that one entry's leftovers can't affect the
            // next count.
            ASSERT_TRUE (folder.deleteRecursively());
            ASSERT_TRUE (folder.createDirectory().wasOk());
            ASSERT_TRUE (entry.make (file));
            struct stat before
            {};
            // lstat is used instead of stat so that a dangling link counts as existing and doesn't
            // count as empty.
            const bool empty = ::lstat (file.getFullPathName().toRawUTF8(), &before) != 0;

            // The guard restores the real link and rename calls when the iteration ends.
            const vornel::test::NoHardLinks noLinks (noReplacingRename);
            const auto written = hvk::updates::writeNewStateFile (file, state);

            if (empty)
            {
                EXPECT_TRUE (written);
                EXPECT_EQ (file.loadFileAsString(), "{\"automatic\":false}");
            }
            else
            {
                EXPECT_FALSE (written);
                // Every occupied path, whatever its kind, fails at the placing step with EEXIST,
                // and the inode and mode stay unchanged.
                EXPECT_EQ (written.failure, hvk::updates::StateWrite::Failure::placing);
                EXPECT_EQ (written.error, EEXIST);
                struct stat after
                {};
                ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &after), 0);
                EXPECT_EQ (after.st_ino, before.st_ino);
                EXPECT_EQ (after.st_mode, before.st_mode);
                // Only a regular file has contents to compare; the folder, the pipe and the link
                // are checked through lstat alone.
                if (S_ISREG (before.st_mode))
                {
                    EXPECT_EQ (file.loadFileAsString(), "{\"beta\":true}");
                }
            }

            // The entry at the path is all the folder holds: no temporary file stays.
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        }
}

TEST_F (StateFile, WritesOneLineAtomicallyAndLeavesNoTemporaryFiles)
{
    auto state = juce::var (new juce::DynamicObject());
    state.getDynamicObject()->setProperty ("feed", "line one\nline \"two\"");
    state.getDynamicObject()->setProperty ("label", juce::String::fromUTF8 ("Caf\xc3\xa9"));
    ASSERT_TRUE (writeStateFile (file, state));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_EQ (text, juce::String::fromUTF8 ("{\"feed\":\"line one\\nline \\\"two\\\"\",\"label\":\"Caf\xc3\xa9\"}"));
    EXPECT_NE (static_cast<unsigned char> (bytes[0]), 0xef); // no byte-order mark

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Writing into a folder that is gone fails at the temporary file and leaves nothing behind.
    const auto failed = writeStateFile (home.get().getChildFile ("missing/vornel.json"), state);
    // A missing parent folder fails at the temporary-file step with ENOENT.
    EXPECT_FALSE (failed);
    EXPECT_EQ (failed.failure, hvk::updates::StateWrite::Failure::temporaryFile);
    EXPECT_EQ (failed.error, ENOENT);
}

TEST_F (StateFile, AFailedRenameLeavesNoTemporaryFileBehind)
{
    // A folder in the state file's place: the temporary file is written, the rename fails.
    ASSERT_TRUE (file.getChildFile ("keep").create().wasOk());
    // The target path is a non-empty folder, so the final placing step fails.
    const auto failed = writeStateFile (file, juce::var (new juce::DynamicObject()));
    EXPECT_FALSE (failed);
    EXPECT_EQ (failed.failure, hvk::updates::StateWrite::Failure::placing);

    EXPECT_TRUE (file.getChildFile ("keep").existsAsFile());
    // Only the state-file folder remains, with its "keep" file untouched.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
