/*
 * Checks the text side of presets: timestamp formatting under several time zones, lenient integer
 * reading from any JSON value, and the exact member order of file and clipboard text, read back
 * once. ScopedTimeZone changes the process-wide TZ only for one block, so each timestamp case runs
 * in its own scope.
 */
#include "presets/PresetText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace text = vornel::presettext;

namespace
{
/** Sets the process's time zone for one test (POSIX zone strings need no zone database). */
struct ScopedTimeZone
{
    // Sets TZ, overwriting any value, and calls tzset so the C library's local-time conversions
    // use the new zone at once.
    explicit ScopedTimeZone (const char* zone)
    {
        if (const auto* old = std::getenv ("TZ"))
            previous = old;
        setenv ("TZ", zone, 1);
        tzset();
    }

    ~ScopedTimeZone()
    {
        // An empty optional means TZ was unset before, so it is removed rather than set to an
        // empty string; tzset then reloads the old zone.
        if (previous.has_value())
            setenv ("TZ", previous->c_str(), 1);
        else
            unsetenv ("TZ");
        tzset();
    }

    std::optional<std::string> previous;
};
} // namespace

TEST (PresetText, TimestampsHaveTheFilesForm)
{
    // 2025-03-07 13:05:09.250 UTC
    const juce::Time time ((juce::int64) 1741352709250);

    {
        ScopedTimeZone zone ("UTC0");
        EXPECT_EQ (text::formatTimestamp (time), "2025-03-07T13:05:09.250Z");
    }
    {
        // POSIX offsets run the other way round: "CET-1" is one hour east of UTC, so 13:05 becomes
        // 14:05 with +01:00, and "NST3:30" is three and a half hours west, giving 09:35 with
        // -03:30.
        ScopedTimeZone zone ("CET-1");
        EXPECT_EQ (text::formatTimestamp (time), "2025-03-07T14:05:09.250+01:00");
    }
    {
        ScopedTimeZone zone ("NST3:30");
        EXPECT_EQ (text::formatTimestamp (time), "2025-03-07T09:35:09.250-03:30");
    }
}

TEST (PresetText, IntegersAsJuceConvertsThemWithoutOverflow)
{
    // Fractions truncate toward zero, numbers past the int range clamp to its limits, and NaN,
    // void, arrays and objects yield the fallback, here -7.
    const struct
    {
        juce::var value;
        int expected;
    } cases[] {
        { 1, 1 },
        { 1.9, 1 },
        { -1.9, -1 },
        { "1", 1 },
        { "1.9", 1 },
        { "", 0 },
        { true, 1 },
        { 1.0e300, std::numeric_limits<int>::max() },
        { -1.0e300, std::numeric_limits<int>::min() },
        { juce::int64 (1) << 40, std::numeric_limits<int>::max() },
        { std::numeric_limits<double>::quiet_NaN(), -7 },
        { juce::var(), -7 },
        { juce::Array<juce::var> { 1 }, -7 },
        { new juce::DynamicObject(), -7 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (text::readInteger (c.value, -7), c.expected) << c.value.toString();
}

TEST (PresetText, FileAndClipboardTextHaveTheirMembersInOrder)
{
    auto* parameters = new juce::DynamicObject();
    parameters->setProperty ("HP_FREQ", 20.0);
    parameters->setProperty ("SAT_CHAR", (double) 0.3f);
    const juce::var parametersVar (parameters);

    // The double made from 0.3f is expected as 0.3, so the value is written in its short float
    // form rather than with a double's full digits.
    EXPECT_EQ (text::makeFileText ("n", "c", "m", parametersVar, juce::Array<juce::var>()),
               "{\"version\": 1, \"name\": \"n\", \"created\": \"c\", \"modified\": \"m\", "
               "\"parameters\": {\"HP_FREQ\": 20.0, \"SAT_CHAR\": 0.3}, \"tapeSnapshots\": []}");
    EXPECT_EQ (text::makeClipboardText ("Drums | Punch Glue", parametersVar, juce::Array<juce::var>()),
               "{\"version\": 1, \"name\": \"Drums | Punch Glue\", \"parameters\": {\"HP_FREQ\": 20.0, \"SAT_CHAR\": 0.3}, "
               "\"tapeSnapshots\": []}");

    const auto reading = text::readPresetText (text::makeClipboardText ("x", parametersVar, {}));
    ASSERT_TRUE (reading.isPreset());
    ASSERT_EQ (reading.document.assignments.size(), 2u);
    EXPECT_EQ (reading.document.assignments[1].parameterId, "SAT_CHAR");
    EXPECT_EQ (reading.document.assignments[1].value, 0.3f);
    EXPECT_TRUE (reading.document.tapeSnapshots.isVoid()) << "null reads as a missing array";
}
