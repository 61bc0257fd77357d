/*
 * Checks conversion of the three tape machines' snapshots to and from a JSON array: an exact text
 * round trip, and how loosely written elements are mapped onto machines. fromVar gives an empty
 * optional when the value is not an array, and otherwise starts from the machine defaults.
 */
#include "presets/PresetJson.h"
#include "presets/TapeSnapshotArray.h"

#include <gtest/gtest.h>

namespace snapshots = vornel::tapesnapshots;

namespace
{
// Dereferences the parse result unchecked, so it serves only literal text known to be valid JSON.
juce::var parse (const char* text)
{
    return *vornel::presetjson::parse (juce::String (text));
}
} // namespace

TEST (TapeSnapshotArray, TextRoundTripIsBitForBit)
{
    const std::array<TapeMachineSnapshot, 3> odd {
        TapeMachineSnapshot { 1.1f, 0.123456f, 0.7f, 0.01f, 3.3f, 2.2f, 0 },
        TapeMachineSnapshot { 17.25f, 1.0f / 3.0f, 0.25f, 0.6f, 0.1f, 0.3f, 1 },
        TapeMachineSnapshot { 1.0e-7f, 0.9f, 0.0f, 1.0f, 6.0f, 4.0f, 0 },
    };

    const auto text = vornel::presetjson::toSingleLine (snapshots::toVar (odd));
    EXPECT_TRUE (text.startsWith ("[{\"INDEX\": 0, \"DRIVE\": 1.1, \"CHAR\": 0.123456, \"MEM\": 0.7, \"COMP\": 0.01, "
                                  "\"HFSOFT\": 3.3, \"LFBUMP\": 2.2, \"SPEED\": 0}, {\"INDEX\": 1, "))
        << text;
    EXPECT_EQ (snapshots::fromVar (*vornel::presetjson::parse (text)), odd);
}

TEST (TapeSnapshotArray, ElementsFillTheMachinesTheyName)
{
    const auto& defaults = defaultTapeMachineSnapshots();

    // Traced: 2.9 truncates to 2, SPEED 3 clamps to 1, and the bare 5 and null elements are
    // skipped without failing the read; elements apply in order, so machine 2 gets DRIVE 3, then
    // SPEED, then COMP.
    const auto read = snapshots::fromVar (parse (
        "[{\"INDEX\": 7, \"DRIVE\": 3}, {\"INDEX\": -1, \"CHAR\": 0.5}, {\"DRIVE\": 4, \"SPEED\": 0.7},"
        " {\"INDEX\": 2.9, \"SPEED\": 3}, {\"INDEX\": 1e300, \"MEM\": \"nan\", \"COMP\": \"0.25\"}, 5, null]"));
    ASSERT_TRUE (read.has_value());

    auto expected = defaults;
    expected[2].drive = 3.0f;
    expected[2].speed = 1;
    expected[2].compression = 0.25f; // text is read as a number
    expected[0].character = 0.5f;
    expected[0].drive = 4.0f; // a later element overrides only what it carries
    expected[0].speed = 0;    // 0.7 truncates to 0: 15 ips
    EXPECT_EQ (*read, expected) << "INDEX 7 and 1e300 clamp to 2, -1 and none to 0; not-a-number is missing";

    EXPECT_EQ (snapshots::fromVar (juce::Array<juce::var>()), defaults) << "an empty array: the machine defaults";
    EXPECT_FALSE (snapshots::fromVar (juce::var()).has_value());
    EXPECT_FALSE (snapshots::fromVar (parse ("{\"INDEX\": 1}")).has_value());
    EXPECT_FALSE (snapshots::fromVar ("[]").has_value()) << "text is not an array";
}
