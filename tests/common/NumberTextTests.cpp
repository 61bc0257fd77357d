#include "common/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>

// Saved states and preset files carry numbers as text; huge exponents must neither overflow
// the reader nor turn into a plausible value.
TEST (NumberText, ReadsTheLeadingNumberAndNeverOverflows)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* text;
        double expected;
    } cases[] {
        { "12.5", 12.5 },
        { "  +3", 3.0 },
        { "-0.25dB", -0.25 },
        { "7xyz", 7.0 },
        { "abc", 0.0 },
        { "", 0.0 },
        { "1e999999999999999999", inf },
        { "-6666666666e6666666666666", -inf },
        { "1e-99999999999999999", 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vornel::numberFromText (c.text), c.expected) << c.text;

    EXPECT_TRUE (std::isnan (vornel::numberFromText ("nan")));
    EXPECT_EQ (vornel::numberFromVar (juce::var (true)), 1.0);
    EXPECT_EQ (vornel::numberFromVar (juce::var ("2.5")), 2.5);
}
