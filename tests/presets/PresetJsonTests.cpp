/*
 * Exercises the preset JSON writer and parser together. toSingleLine output is compared with exact
 * expected text, parse results are checked by var type and value, and round trips through both are
 * compared bit for bit. The parser is also fed malformed and oversized text, which must give an
 * empty optional rather than a value. The depth, member-count and byte limits are probed on both
 * sides of their bounds.
 */
#include "presets/PresetJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace json = vornel::presetjson;

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Builds depth opening brackets and then depth closing ones, so nested (3) is "[[[]]]", an array
// nested depth levels deep.
std::string nested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}

// Copies the float's bytes into an integer, so the comparison tells apart values that compare
// equal as floats, such as 0.0 and -0.0, and catches any rounding drift.
uint32_t bitsOf (float value)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}
} // namespace

TEST (PresetJson, WritesOneLineSpacedLikeJuceWithRawUtf8)
{
    auto* parameters = new juce::DynamicObject();
    // The double widened from 0.1f is not exactly 0.1, yet the expected text shows 0.1, so the
    // writer must emit digits short enough to name the float rather than the double's full
    // expansion.
    parameters->setProperty ("SAT_CHAR", (double) 0.1f);
    parameters->setProperty ("HP_FREQ", 20.0);

    auto* object = new juce::DynamicObject();
    object->setProperty ("version", 1);
    object->setProperty ("name", utf8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb8 \"Lead\"\\\n"));
    object->setProperty ("parameters", juce::var (parameters));
    // 1 << 40 is beyond 32-bit range, so this checks that a 64-bit integer is written with all its
    // digits, 1099511627776, and that a void var becomes null.
    object->setProperty ("tapeSnapshots", juce::Array<juce::var> { juce::var (juce::int64 (1) << 40), juce::var(), false });

    // The expected text has one space after each colon and comma and keeps members in insertion
    // order. Non-ASCII bytes stay raw, and quote, backslash and newline are escaped. 20.0 keeps
    // its decimal point so that it reads back as a double.
    EXPECT_EQ (json::toSingleLine (juce::var (object)),
               utf8 ("{\"version\": 1, \"name\": \"Caf\xc3\xa9 \xf0\x9f\x8e\xb8 \\\"Lead\\\"\\\\\\n\", "
                     "\"parameters\": {\"SAT_CHAR\": 0.1, \"HP_FREQ\": 20.0}, "
                     "\"tapeSnapshots\": [1099511627776, null, false]}"));

    EXPECT_EQ (json::toSingleLine (juce::var (new juce::DynamicObject())), "{}");
    EXPECT_EQ (json::toSingleLine (juce::Array<juce::var>()), "[]");
    EXPECT_EQ (json::toSingleLine (utf8 ("\x01\x1f\x7f")), utf8 ("\"\\u0001\\u001f\x7f\""));
    // JSON has no infinity or NaN, so both non-finite doubles are written as null; negative zero
    // keeps its sign and a decimal point.
    EXPECT_EQ (json::toSingleLine (std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ (json::toSingleLine (std::nan ("")), "null");
    EXPECT_EQ (json::toSingleLine (-0.0), "-0.0");
}

TEST (PresetJson, FloatsAndDoublesReadBackBitForBit)
{
    // A fixed seed makes the 5000 values the same on every run, so any failure can be reproduced.
    std::mt19937 random (7);
    std::uniform_int_distribution<uint32_t> anyBits;
    // Hand-picked edges: the smallest denormal, the largest and most negative finite values, the
    // smallest normal, and decimal-looking values with no exact binary form.
    std::vector<float> floats { 0.1f, 0.3f, -11.1f, 6881.0f, 19500.0f, -0.97f, 1.0e-30f,
                                std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::lowest(), std::numeric_limits<float>::min() };

    // Fills the rest with random bit patterns, keeping only finite ones, because infinities and
    // NaN are written as null and cannot round trip.
    while (floats.size() < 5000)
    {
        const auto bits = anyBits (random);
        float value = 0.0f;
        std::memcpy (&value, &bits, sizeof (value));
        if (std::isfinite (value))
            floats.push_back (value);
    }

    for (const auto value : floats)
    {
        // Each float goes out as a double inside a one-element array, and the parsed double is
        // narrowed back to float for the bit comparison.
        const auto parsed = json::parse (json::toSingleLine (juce::Array<juce::var> { (double) value }));
        ASSERT_TRUE (parsed.has_value());
        EXPECT_EQ (bitsOf ((float) (double) (*parsed)[0]), bitsOf (value)) << value;
    }

    // These are real doubles, one a denormal and one with more digits than a double holds, and
    // they must read back exactly, so the writer cannot round them to float precision.
    for (const auto value : { 1.0 / 3.0, 0.1, 1.0e300, -2.5e-310, 123456789.123456789 })
    {
        const auto parsed = json::parse (json::toSingleLine (juce::Array<juce::var> { value }));
        ASSERT_TRUE (parsed.has_value());
        EXPECT_EQ ((double) (*parsed)[0], value);
    }
}

TEST (PresetJson, ReadsEscapesAndRawTextLosslessly)
{
    // Each text is raw JSON and expected is the UTF-8 the parsed string must hold. Unpaired
    // surrogate escapes are replaced rather than rejected, and the leading byte-order mark in the
    // last case is skipped.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] {
        { "\"\\ud83c\\udfb8\"", "\xf0\x9f\x8e\xb8" },              // escaped surrogate pair
        { "\"\xf0\x9f\x8e\xb8\"", "\xf0\x9f\x8e\xb8" },              // raw four-byte UTF-8
        { "\"\\u00e9\\/\\b\\f\\n\\r\\t\"", "\xc3\xa9/\b\f\n\r\t" },
        { "\"\\ud83c\"", "\xef\xbf\xbd" },                            // lone high surrogate
        { "\"\\udfb8x\"", "\xef\xbf\xbdx" },                          // lone low surrogate
        { "\"\\ud83c\\u0041\"", "\xef\xbf\xbd" "A" },                 // high surrogate, no pair
        { "\xef\xbb\xbf\"bom\"", "bom" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = json::parse (utf8 (c.text));
        ASSERT_TRUE (parsed.has_value()) << c.text;
        EXPECT_EQ (parsed->toString(), utf8 (c.expected)) << c.text;
    }

    // A name mixing several multi-byte characters must survive writing and parsing unchanged.
    const auto name = utf8 ("\xe2\x80\xae\xf0\x9f\x98\x80 preset \xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ (json::parse (json::toSingleLine (name))->toString(), name);
}

TEST (PresetJson, NumbersKeepTheirKind)
{
    // Integers in 32-bit range stay int, even -0. 2147483648 needs int64, and 1.0 is a double
    // though whole. 9223372036854775808, one past the int64 maximum, falls back to double.
    const auto parsed = json::parse (juce::String ("[1, -0, 2147483648, 1.0, 1e2, 1e999, -1e999, 1e-999, -1e-999, 0e999, 9223372036854775808]"));
    ASSERT_TRUE (parsed.has_value());
    const auto& a = *parsed->getArray();
    ASSERT_EQ (a.size(), 11);
    EXPECT_TRUE (a[0].isInt());
    EXPECT_TRUE (a[1].isInt());
    EXPECT_TRUE (a[2].isInt64());
    EXPECT_TRUE (a[3].isDouble());
    EXPECT_EQ ((double) a[4], 100.0);
    // Exponents that overflow give void rather than infinity, while ones that underflow become
    // zero with the sign kept, as -1e-999 shows.
    EXPECT_TRUE (a[5].isVoid()) << "too large for a double: a missing value";
    EXPECT_TRUE (a[6].isVoid());
    EXPECT_EQ ((double) a[7], 0.0);
    EXPECT_TRUE (std::signbit ((double) a[8]));
    EXPECT_EQ ((double) a[9], 0.0);
    EXPECT_TRUE (a[10].isDouble());

    // The void value from 1e400 drops member a, the duplicate b keeps its last value, and the
    // empty key is dropped too, so only b remains.
    const auto object = json::parse (juce::String ("{\"a\": 1e400, \"b\": 2, \"\": 3, \"b\": 4}"));
    ASSERT_TRUE (object.has_value());
    EXPECT_FALSE (object->hasProperty ("a")) << "a non-finite number is a missing value";
    EXPECT_EQ ((int) object->getProperty ("b", 0), 4) << "the last duplicate wins";
    EXPECT_EQ (object->getDynamicObject()->getProperties().size(), 1);
}

TEST (PresetJson, RefusesHostileAndMalformedText)
{
    // Builds an object with maximumMembers + 1 members, one past the limit, using unique keys k0,
    // k1 and so on.
    std::string manyMembers = "{";
    for (int i = 0; i <= json::maximumMembers; ++i)
        manyMembers += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";
    manyMembers += "}";

    // The quotes push the text two bytes past maximumTextBytes.
    std::string huge = "\"" + std::string (json::maximumTextBytes, 'x') + "\"";

    // Each entry must be refused: empty or blank text, unclosed or stray brackets, trailing
    // commas, single quotes and unquoted keys, leading zeros, bare points, plus signs, incomplete
    // numbers, NaN and Infinity, trailing content, escaped or raw NUL, unknown or short escapes,
    // invalid UTF-8 byte sequences, and inputs past each limit.
    const std::string bad[] {
        "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{'a':1}", "{a:1}", "[01]", "[1.]", "[.5]", "[+1]",
        "[1e]", "[-]", "[NaN]", "[Infinity]", "[tru]", "{\"a\" 1}", "{\"a\":1} x", "[1][2]",
        "\"\\u0000\"", "\"\\x41\"", "\"\\u12\"", "\"unterminated", std::string ("\"a\0b\"", 5),
        "\"\xc3\x28\"", "\"\xed\xa0\x80\"", "\"\xc0\xaf\"", "\"\xf4\x90\x80\x80\"", "[\xff]",
        nested (json::maximumDepth + 1), nested (100000), manyMembers, huge,
    };

    for (const auto& text : bad)
        EXPECT_FALSE (json::parse (text.data(), text.size()).has_value()) << text.substr (0, 60);

    // Exactly maximumDepth levels still parse, so the depth limit is inclusive; a null pointer
    // with zero length is refused.
    EXPECT_TRUE (json::parse (nested (json::maximumDepth)).has_value());
    EXPECT_FALSE (json::parse (nullptr, 0).has_value());
}
