/*
 * Tests readRegularFile, which reads a file up to a byte limit and reports read, missing or
 * refused, together with nothingAt. Each odd entry kind from the support code is made with one
 * byte over the limit in a temporary home, then read under a time bound. The read must be refused,
 * return no bytes and leave the entry exactly as describeEntry saw it. Regular files, an empty
 * file and a link to a full file must read whole at exactly the limit.
 */
#include "common/UserFiles.h"
#include "support/OddEntries.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>

using vornel::files::readRegularFile;
using vornel::files::ReadStatus;
using namespace std::chrono_literals;

namespace
{
// Odd entries get 65 bytes and the full file exactly 64, so both sides of the limit are exercised.
constexpr size_t limit = 64;
} // namespace

TEST (UserFiles, RefusesWhatIsNotARegularFileOfFittingSizeAndLeavesItAsItIs)
{
    vornel::test::ScopedTemporaryHome home;

    for (const auto entry : vornel::test::allOddEntries)
    {
        SCOPED_TRACE (vornel::test::nameOf (entry));
        const auto path = home.get().getChildFile (juce::String ("odd ") + vornel::test::nameOf (entry));
        vornel::test::makeOddEntry (entry, path, juce::String::repeatedString ("x", limit + 1));
        const auto before = vornel::test::describeEntry (path);

        vornel::files::ReadResult result;
        vornel::test::returnsWithin (30s, "Reading it", [&] { result = readRegularFile (path, limit); });

        EXPECT_EQ (result.status, ReadStatus::refused);
        EXPECT_TRUE (result.bytes.empty());
        EXPECT_EQ (vornel::test::describeEntry (path), before);
        // A refused entry still occupies its path, unlike a missing one.
        EXPECT_FALSE (vornel::files::nothingAt (path));
    }
}

TEST (UserFiles, ReadsRegularFilesAndLinksToThemUpToTheLimit)
{
    vornel::test::ScopedTemporaryHome home;
    const auto full = home.get().getChildFile ("full");
    // 64 zero bytes, exactly the limit, so a file at the limit must still be read.
    const std::string bytes (limit, '\0');
    ASSERT_TRUE (full.replaceWithData (bytes.data(), bytes.size()));
    const auto empty = home.get().getChildFile ("empty");
    ASSERT_TRUE (empty.create().wasOk());
    const auto link = home.get().getChildFile ("link");
    // The link points at the full file and must read as its bytes.
    ASSERT_TRUE (full.createSymbolicLink (link, false));

    struct Case
    {
        juce::File file;
        std::string expected;
    };

    for (const auto& [file, expected] : { Case { full, bytes }, Case { empty, "" }, Case { link, bytes } })
    {
        SCOPED_TRACE (file.getFileName());
        const auto result = readRegularFile (file, limit);
        EXPECT_EQ (result.status, ReadStatus::read);
        EXPECT_EQ (result.bytes, expected);
    }

    // Nothing there: the place is free.
    const auto missing = home.get().getChildFile ("missing");
    EXPECT_EQ (readRegularFile (missing, limit).status, ReadStatus::missing);
    EXPECT_TRUE (vornel::files::nothingAt (missing));
    // A default juce::File has no path and is refused rather than reported missing.
    EXPECT_EQ (readRegularFile (juce::File(), limit).status, ReadStatus::refused);
}
