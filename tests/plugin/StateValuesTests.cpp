/*
 * Checks the readers that turn stored juce::var values into numbers and booleans. Text is read as
 * the framework reads it, and values that are void or not finite give no result. Integers saturate
 * at the int limits and can be clamped, and booleans fall back to a given default.
 */
#include "plugin/StateValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vornel::state;

TEST (StateValues, NumbersFromTextAreFiniteOrMissing)
{
    struct Case
    {
        juce::var value;
        std::optional<double> expected;
    };

    // Each var with the optional readNumber must return; nullopt marks void input and every NaN or
    // infinity, including text that overflows a double.
    const Case cases[] = {
        { "2.5", 2.5 },
        { " -18", -18.0 },
        { "abc", 0.0 }, // the framework reads text that is not a number as 0
        { "nan", std::nullopt },
        { "-inf", std::nullopt },
        { "1e999", std::nullopt },
        { juce::var(), std::nullopt },
        { 3, 3.0 },
        { std::numeric_limits<double>::quiet_NaN(), std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readNumber (c.value), c.expected) << c.value.toString();

    // Finite as a double but not as a float.
    EXPECT_FALSE (readFloat ("1e300").has_value());
    EXPECT_EQ (readFloat ("0.1"), 0.1f);
}

TEST (StateValues, IntegersSaturateAndClamp)
{
    constexpr auto intMin = std::numeric_limits<int>::min();
    constexpr auto intMax = std::numeric_limits<int>::max();

    EXPECT_EQ (readInteger ("5"), 5);
    EXPECT_EQ (readInteger (" -1"), -1);
    EXPECT_EQ (readInteger ("2.9"), 2); // digits up to the first other character
    EXPECT_EQ (readInteger ("+4"), 0);  // as the framework reads it
    EXPECT_EQ (readInteger ("nan"), 0);
    EXPECT_EQ (readInteger ("-2147483648"), intMin);
    EXPECT_EQ (readInteger ("99999999999999999999999"), intMax);
    EXPECT_EQ (readInteger ("-99999999999999999999999"), intMin);
    // The last two arguments clamp into [0, 2]: 7 comes out as 2 and -1 as 0.
    EXPECT_EQ (readInteger ("7", 0, 2), 2);
    EXPECT_EQ (readInteger ("-1", 0, 2), 0);
    EXPECT_EQ (readInteger (1.0e12), intMax);
    // A double beyond the int range saturates, as 1e12 does above, but infinity gives no value at
    // all, while the text nan gave 0.
    EXPECT_FALSE (readInteger (std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE (readInteger (juce::var()).has_value());
}

TEST (StateValues, BooleansReadAsTheFrameworkDoes)
{
    EXPECT_TRUE (readBoolean ("1", false));
    EXPECT_TRUE (readBoolean ("-2147483648", false));
    EXPECT_TRUE (readBoolean (" Yes ", false));
    EXPECT_TRUE (readBoolean ("TRUE", false));
    EXPECT_FALSE (readBoolean ("0", true));
    EXPECT_FALSE (readBoolean ("no", true));
    // For a void var the second argument is returned unchanged.
    EXPECT_TRUE (readBoolean (juce::var(), true));
    EXPECT_FALSE (readBoolean (juce::var(), false));
}
