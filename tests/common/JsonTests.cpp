/*
 * Tests the shared JSON reader and writer through the preset and update wrappers, each held to its
 * own rules. The preset reader reads what it still can (a leading byte-order mark, raw tabs, lone
 * surrogates, empty keys) but caps text size, object members and depth. The update reader is
 * strict and caps depth only. Both writers produce one line with raw UTF-8, differing in spacing
 * and in how a widened float is printed. The three UTF-8 validators must agree case for case.
 */
#include "common/Json.h"
#include "presets/PresetJson.h"
#include "updates/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

// One reader and writer serves preset files and the update notifier; each states its own rules.
// The suites below check each caller's rules through the functions that caller uses.
namespace presetjson = vornel::presetjson;
namespace updatejson = hvk::updates::json;

namespace
{
// Passes the byte count explicitly rather than relying on a terminator. The update reader takes
// juce::String, so its inputs and all expected writer output go through here.
juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// depth opening brackets then as many closing ones: nested (2) is "[[]]", an array two levels
// deep.
std::string nested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}

// Compares floats by their bits, so 0.0f and -0.0f, which == treats as equal, count as different.
uint32_t bitsOf (float value)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}
} // namespace

// Each expected string is the writer's output after reading, so the table also checks each
// writer's format: the preset writer puts a space after ',' and ':', the update writer puts none.
TEST (Json, EachCallersRulesOnTheInputsTheyTreatDifferently)
{
    // Preset files may be edited by hand, so their reader keeps whatever can still be read; the
    // update feed and its state file are strict. nullptr: the document is refused.
    const struct
    {
        // Held as std::string so a case can carry a zero byte inside its text, which a const char*
        // would end at.
        std::string text;
        const char* asPreset; // the preset reader's result, written back by the preset writer
        const char* asUpdate; // the update reader's result, written back by the update writer
    } cases[] {
        { "\xef\xbb\xbf[1]", "[1]", nullptr },
        { "[\"a\tb\"]", "[\"a\\tb\"]", nullptr },
        { "[\"\\ud800\"]", "[\"\xef\xbf\xbd\"]", nullptr },
        { "[\"\\udc00x\"]", "[\"\xef\xbf\xbdx\"]", nullptr },
        { "[\"\\ud83c\\u0041\"]", "[\"\xef\xbf\xbd"
                                  "A\"]",
          nullptr },
        { "{\"\":1,\"a\":2}", "{\"a\": 2}", nullptr },
        { "{\"a\":1e400,\"b\":1}", "{\"a\": null, \"b\": 1}", "{\"a\":null,\"b\":1}" },
        { "[1e999,-1e999]", "[null, null]", "[null,null]" },
        { "[1e-400,-1e-400,0e999]", "[0.0, -0.0, 0.0]", "[0.0,-0.0,0.0]" },
        { "[\"\\ud83c\\udfb8\",7,7.0]", "[\"\xf0\x9f\x8e\xb8\", 7, 7.0]", "[\"\xf0\x9f\x8e\xb8\",7,7.0]" },
        { "[\"\\u0000\"]", nullptr, nullptr },
        { std::string ("[\"a\0b\"]", 7), nullptr, nullptr },
        { nested (33), nullptr, nullptr },
    };

    // ASSERT_EQ on presence stops the test before a missing result could be dereferenced below; <<
    // c.text names the failing input.
    for (const auto& c : cases)
    {
        const auto asPreset = presetjson::parse (c.text.data(), c.text.size());
        const auto asUpdate = updatejson::parse (utf8 (c.text));
        ASSERT_EQ (asPreset.has_value(), c.asPreset != nullptr) << c.text;
        ASSERT_EQ (asUpdate.has_value(), c.asUpdate != nullptr) << c.text;

        if (asPreset.has_value())
        {
            EXPECT_EQ (presetjson::toSingleLine (*asPreset), utf8 (c.asPreset)) << c.text;
        }

        if (asUpdate.has_value())
        {
            EXPECT_EQ (updatejson::toSingleLine (*asUpdate), utf8 (c.asUpdate)) << c.text;
        }
    }

    // A number too large for a double is an infinite double to presets and to the feed alike.
    for (const auto& infinite : { updatejson::parse ("[-1e999]"), presetjson::parse (juce::String ("[-1e999]")) })
    {
        // Reading an infinite number is not a refusal in either reader, and the value stays a
        // double.
        ASSERT_TRUE (infinite.has_value());
        EXPECT_TRUE ((*infinite)[0].isDouble());
        EXPECT_EQ ((double) (*infinite)[0], -std::numeric_limits<double>::infinity());
    }

    // Only presets limit the size of the text and the members of one object.
    std::string manyMembers = "{";
    // Writes one member more than the limit: with a limit of 2 the loop would build
    // {"k0":0,"k1":0,"k2":0}.
    for (int i = 0; i <= presetjson::maximumMembers; ++i)
        manyMembers += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";
    manyMembers += "}";
    // The x's alone fill maximumTextBytes, and the two quotes take the document two bytes over the
    // limit.
    const std::string huge = "\"" + std::string (presetjson::maximumTextBytes, 'x') + "\"";

    for (const auto& text : { manyMembers, huge })
    {
        EXPECT_FALSE (presetjson::parse (text.data(), text.size()).has_value());
        // The same documents read as updates, showing the size and member limits belong to presets
        // only.
        EXPECT_TRUE (updatejson::parse (utf8 (text)).has_value());
    }

    // A float widened to a double: presets write the float's shortest text, the feed the double's.
    EXPECT_EQ (presetjson::toSingleLine ((double) 0.1f), "0.1");
    // The widened float differs from the double 0.1, so the double's own shortest text needs 17
    // significant digits.
    EXPECT_EQ (updatejson::toSingleLine ((double) 0.1f), "0.10000000149011612");
    // The options are independent: without spacing, shortestFloatDigits alone still yields "0.1".
    EXPECT_EQ (vornel::json::toSingleLine ((double) 0.1f, { .spaced = false, .shortestFloatDigits = true }), "0.1");
}

// Members come out in the order they were set, and an int64 stays an integer while a double keeps
// its ".0".
TEST (PresetJson, WritesOneLineSpacedLikeJuceWithRawUtf8)
{
    auto* parameters = new juce::DynamicObject();
    parameters->setProperty ("SAT_CHAR", (double) 0.1f);
    parameters->setProperty ("HP_FREQ", 20.0);

    auto* object = new juce::DynamicObject();
    object->setProperty ("version", 1);
    object->setProperty ("name", utf8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb8 \"Lead\"\\\n"));
    object->setProperty ("parameters", juce::var (parameters));
    // 1 << 40 is 1099511627776, beyond the int range, so it is held as int64; an empty var is
    // written as null.
    object->setProperty ("tapeSnapshots", juce::Array<juce::var> { juce::var (juce::int64 (1) << 40), juce::var(), false });

    EXPECT_EQ (presetjson::toSingleLine (juce::var (object)),
               utf8 ("{\"version\": 1, \"name\": \"Caf\xc3\xa9 \xf0\x9f\x8e\xb8 \\\"Lead\\\"\\\\\\n\", "
                     "\"parameters\": {\"SAT_CHAR\": 0.1, \"HP_FREQ\": 20.0}, "
                     "\"tapeSnapshots\": [1099511627776, null, false]}"));

    EXPECT_EQ (presetjson::toSingleLine (juce::var (new juce::DynamicObject())), "{}");
    EXPECT_EQ (presetjson::toSingleLine (juce::Array<juce::var>()), "[]");
    EXPECT_EQ (presetjson::toSingleLine (utf8 ("\x01\x1f\x7f")), utf8 ("\"\\u0001\\u001f\x7f\""));
    // JSON has no infinity or NaN, so both are written as null.
    EXPECT_EQ (presetjson::toSingleLine (std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ (presetjson::toSingleLine (std::nan ("")), "null");
    // Negative zero keeps its sign and its ".0".
    EXPECT_EQ (presetjson::toSingleLine (-0.0), "-0.0");
}

TEST (PresetJson, FloatsAndDoublesReadBackBitForBit)
{
    // A fixed seed keeps the random floats the same on every run.
    std::mt19937 random (7);
    std::uniform_int_distribution<uint32_t> anyBits;
    std::vector<float> floats { 0.1f, 0.3f, -11.1f, 6881.0f, 19500.0f, -0.97f, 1.0e-30f,
                                std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::lowest(), std::numeric_limits<float>::min() };

    while (floats.size() < 5000)
    {
        const auto bits = anyBits (random);
        float value = 0.0f;
        std::memcpy (&value, &bits, sizeof (value));
        // NaN and infinity are skipped because the writer turns them into null, which could not
        // read back as the same bits.
        if (std::isfinite (value))
            floats.push_back (value);
    }

    for (const auto value : floats)
    {
        // Each float is written widened to a double, read back and narrowed, so the shortest float
        // text must lead to the very same float.
        const auto parsed = presetjson::parse (presetjson::toSingleLine (juce::Array<juce::var> { (double) value }));
        ASSERT_TRUE (parsed.has_value());
        EXPECT_EQ (bitsOf ((float) (double) (*parsed)[0]), bitsOf (value)) << value;
    }

    // Doubles that no float equals must still read back exactly: 1.0/3.0 would lose digits if
    // written with a float's shortest text.
    for (const auto value : { 1.0 / 3.0, 0.1, 1.0e300, -2.5e-310, 123456789.123456789 })
    {
        const auto parsed = presetjson::parse (presetjson::toSingleLine (juce::Array<juce::var> { value }));
        ASSERT_TRUE (parsed.has_value());
        EXPECT_EQ ((double) (*parsed)[0], value);
    }
}

TEST (PresetJson, ReadsEscapesAndRawTextLosslessly)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] {
        { "\"\\ud83c\\udfb8\"", "\xf0\x9f\x8e\xb8" },   // escaped surrogate pair
        { "\"\xf0\x9f\x8e\xb8\"", "\xf0\x9f\x8e\xb8" }, // raw four-byte UTF-8
        { "\"\\u00e9\\/\\b\\f\\n\\r\\t\"", "\xc3\xa9/\b\f\n\r\t" },
        { "\"\\ud83c\"", "\xef\xbf\xbd" },   // lone high surrogate
        { "\"\\udfb8x\"", "\xef\xbf\xbdx" }, // lone low surrogate
        { "\"\\ud83c\\u0041\"", "\xef\xbf\xbd"
                                "A" }, // high surrogate, no pair
        { "\xef\xbb\xbf\"bom\"", "bom" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = presetjson::parse (utf8 (c.text));
        ASSERT_TRUE (parsed.has_value()) << c.text;
        EXPECT_EQ (parsed->toString(), utf8 (c.expected)) << c.text;
    }

    // A name with multi-byte characters, written and read back, must be unchanged.
    const auto name = utf8 ("\xe2\x80\xae\xf0\x9f\x98\x80 preset \xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ (presetjson::parse (presetjson::toSingleLine (name))->toString(), name);
}

TEST (PresetJson, NumbersKeepTheirKind)
{
    // 2147483648 is one past the int range, so it becomes int64; 9223372036854775808 is one past
    // the int64 range, so it becomes a double. Numbers too small for a double become zero but keep
    // their sign.
    const auto parsed = presetjson::parse (juce::String ("[1, -0, 2147483648, 1.0, 1e2, 1e999, -1e999, 1e-999, -1e-999, 0e999, 9223372036854775808]"));
    ASSERT_TRUE (parsed.has_value());
    const auto& a = *parsed->getArray();
    ASSERT_EQ (a.size(), 11);
    EXPECT_TRUE (a[0].isInt());
    EXPECT_TRUE (a[1].isInt());
    EXPECT_TRUE (a[2].isInt64());
    EXPECT_TRUE (a[3].isDouble());
    EXPECT_EQ ((double) a[4], 100.0);
    EXPECT_EQ ((double) a[5], std::numeric_limits<double>::infinity()) << "too large for a double: infinite";
    EXPECT_EQ ((double) a[6], -std::numeric_limits<double>::infinity());
    EXPECT_EQ ((double) a[7], 0.0);
    EXPECT_TRUE (std::signbit ((double) a[8]));
    EXPECT_EQ ((double) a[9], 0.0);
    EXPECT_TRUE (a[10].isDouble());

    // Duplicate "b" keys: the last one read wins. The empty key is dropped, leaving two
    // properties.
    const auto object = presetjson::parse (juce::String ("{\"a\": 1e400, \"b\": 2, \"\": 3, \"b\": 4}"));
    ASSERT_TRUE (object.has_value());
    EXPECT_EQ ((double) object->getProperty ("a", {}), std::numeric_limits<double>::infinity());
    EXPECT_EQ ((int) object->getProperty ("b", 0), 4) << "the last duplicate wins";
    EXPECT_EQ (object->getDynamicObject()->getProperties().size(), 2) << "the empty key is left out";
}

TEST (PresetJson, RefusesHostileAndMalformedText)
{
    std::string manyMembers = "{";
    for (int i = 0; i <= presetjson::maximumMembers; ++i)
        manyMembers += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";
    manyMembers += "}";

    std::string huge = "\"" + std::string (presetjson::maximumTextBytes, 'x') + "\"";

    // Trailing commas, single quotes, bare keys, leading zeros, incomplete numbers, NaN and
    // Infinity, trailing text, zero characters, invalid UTF-8, and over-deep, over-wide and
    // over-long documents must all be refused.
    const std::string bad[] {
        "",
        " ",
        "{",
        "}",
        "[1,]",
        "{\"a\":1,}",
        "{'a':1}",
        "{a:1}",
        "[01]",
        "[1.]",
        "[.5]",
        "[+1]",
        "[1e]",
        "[-]",
        "[NaN]",
        "[Infinity]",
        "[tru]",
        "{\"a\" 1}",
        "{\"a\":1} x",
        "[1][2]",
        "\"\\u0000\"",
        "\"\\x41\"",
        "\"\\u12\"",
        "\"unterminated",
        std::string ("\"a\0b\"", 5),
        "\"\xc3\x28\"",
        "\"\xed\xa0\x80\"",
        "\"\xc0\xaf\"",
        "\"\xf4\x90\x80\x80\"",
        "[\xff]",
        nested (presetjson::maximumDepth + 1),
        nested (100000),
        manyMembers,
        huge,
    };

    for (const auto& text : bad)
        EXPECT_FALSE (presetjson::parse (text.data(), text.size()).has_value()) << text.substr (0, 60);

    // Exactly maximumDepth levels is accepted, so the depth limit is inclusive.
    EXPECT_TRUE (presetjson::parse (nested (presetjson::maximumDepth)).has_value());
    // A null pointer with length zero is refused rather than read.
    EXPECT_FALSE (presetjson::parse (nullptr, 0).has_value());
}

TEST (UpdateJson, RejectsWhatStrictJsonRejects)
{
    // Unlike the preset reader, this one refuses a leading byte-order mark, raw tabs, lone or
    // reversed surrogates and an empty key.
    const char* const rejected[] = {
        "",
        "   ",
        "{",
        "{\"a\":1,}",
        "[1,]",
        "{'a':1}",
        "{\"a\":'x'}",
        "{\"a\":01}",
        "{\"a\":1.}",
        "{\"a\":.5}",
        "{\"a\":- 1}",
        "{\"a\":+1}",
        "{\"a\":1e}",
        "{\"a\":NaN}",
        "{\"a\":tru}",
        "{\"a\":\"tab\there\"}",
        "{\"a\":\"\\a\"}",
        "{\"a\":\"\\u00\"}",
        "{\"a\":\"\\u0000\"}",
        "{\"a\":\"\\ud800\"}",
        "{\"a\":\"\\udc00\\ud800\"}",
        "{\"\":1}",
        "{\"a\" 1}",
        "{\"a\":1} x",
        "{\"a\":1}{}",
        "\xef\xbb\xbf{}",
    };

    for (const auto* text : rejected)
        EXPECT_FALSE (updatejson::parse (utf8 (std::string (text))).has_value()) << text;
}

// Only integer literals that fit in int64 count as integers: 7.0 and 1e2 are whole but written as
// non-integers, and 9223372036854775808 is one past the int64 maximum; -0 still counts.
TEST (UpdateJson, KeepsIntegersApartFromOtherNumbers)
{
    const auto parsed = updatejson::parse ("{\"small\":5,\"negative\":-7,\"zero\":-0,\"big\":9223372036854775807,"
                                           "\"tooBig\":9223372036854775808,\"fraction\":12.5,\"wholeFraction\":7.0,"
                                           "\"exponent\":1e2,\"text\":\"6\",\"flag\":true}");
    ASSERT_TRUE (parsed.has_value());
    const auto& v = *parsed;

    EXPECT_TRUE (updatejson::isInteger (v["small"]));
    EXPECT_EQ (updatejson::integerOr (v["negative"], 0), -7);
    EXPECT_TRUE (updatejson::isInteger (v["zero"]));
    EXPECT_EQ (updatejson::integerOr (v["big"], 0), 9223372036854775807LL);

    for (const char* notInteger : { "tooBig", "fraction", "wholeFraction", "exponent", "text", "flag", "missing" })
        EXPECT_FALSE (updatejson::isInteger (v[notInteger])) << notInteger;

    EXPECT_DOUBLE_EQ (static_cast<double> (v["fraction"]), 12.5);
}

TEST (UpdateJson, NestingBeyondTheLimitIsRejectedWithoutExhaustingTheStack)
{
    EXPECT_TRUE (updatejson::parse (nested (updatejson::maximumDepth)).has_value());
    EXPECT_FALSE (updatejson::parse (nested (updatejson::maximumDepth + 1)).has_value());
    // A million open brackets, and 200000 unterminated objects, must be refused at the depth limit
    // without exhausting the stack.
    EXPECT_FALSE (updatejson::parse (nested (1000000)).has_value());
    EXPECT_FALSE (updatejson::parse (juce::String::repeatedString ("{\"a\":", 200000)).has_value());
}

TEST (UpdateJson, DecodesEscapesAndSurrogatePairs)
{
    // The raw string keeps the escapes as JSON text; the last pair is a surrogate pair that must
    // decode to one four-byte character.
    const auto parsed = updatejson::parse (R"({"s":"q\"b\\s\/n\nt\tu\u00e9e\ud83c\udfb5"})");
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ ((*parsed)["s"].toString(), utf8 ("q\"b\\s/n\nt\tu\xc3\xa9"
                                                "e\xf0\x9f\x8e\xb5"));
}

TEST (UpdateJson, SingleLineTextRoundTripsWithRawUtf8)
{
    const auto source = utf8 ("{\"label\":\"Caf\xc3\xa9 \xf0\x9f\x8e\xb5 \\\"q\\\" \\\\ \\n\",\"n\":-12,\"big\":4294967296,"
                              "\"d\":7.0,\"e\":0.1,\"list\":[true,false,null,[],{}],\"z\":{\"k\":1}}");
    const auto parsed = updatejson::parse (source);
    ASSERT_TRUE (parsed.has_value());

    const auto text = updatejson::toSingleLine (*parsed);
    // The output equals the input byte for byte, so the writer keeps member order, compact
    // separators and "7.0" as written.
    EXPECT_EQ (text, source);
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto again = updatejson::parse (text);
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (updatejson::toSingleLine (*again), text);
    EXPECT_TRUE ((*again)["d"].isDouble());
}

TEST (UpdateJson, StoredTextAtMostDoublesItsSize)
{
    // Quotes, backslashes and line breaks take two bytes; everything else stays one byte each,
    // non-ASCII text included.
    const auto awkward = utf8 (std::string (1000, '\\') + std::string (1000, '"') + std::string (1000, '\n') + "\xc3\xa9\xe2\x82\xac");
    const auto text = updatejson::toSingleLine (awkward);
    // 1000 each of backslashes, quotes and line breaks take 6000 bytes; the 5 bytes of non-ASCII
    // text stay as they are, and the 2 enclosing quotes give 6007 in all.
    EXPECT_EQ (text.getNumBytesAsUTF8(), 2u + 2u * 3000u + 5u);
}

TEST (UpdateJson, TextOfNonStrings)
{
    const auto parsed = updatejson::parse ("{\"i\":11,\"d\":12.3,\"t\":true,\"n\":null,\"a\":[\"x\"]}");
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (updatejson::textOf ((*parsed)["i"]), "11");
    EXPECT_EQ (updatejson::textOf ((*parsed)["d"]), "12.3");
    EXPECT_EQ (updatejson::textOf ((*parsed)["t"]), "true");
    // null and a missing key both give empty text, while an array gives its JSON text.
    EXPECT_EQ (updatejson::textOf ((*parsed)["n"]), "");
    EXPECT_EQ (updatejson::textOf ((*parsed)["missing"]), "");
    EXPECT_EQ (updatejson::textOf ((*parsed)["a"]), "[\"x\"]");
}

// One validator serves the state blocks, preset files and the update notifier.
TEST (Json, Utf8Validation)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        { "plain", true },
        { "\xc3\xa9", true },
        { "\xe2\x82\xac", true },
        { "\xf0\x9f\x8e\xb5", true },
        { "\xf4\x8f\xbf\xbf", true },  // U+10FFFF
        { "\xc3", false },             // truncated
        { "\xe2\x82", false },         // truncated
        { "\xc3\x28", false },         // bad continuation
        { "\x80", false },             // lone continuation
        { "\xc0\xaf", false },         // overlong
        { "\xc1\xbf", false },         // overlong
        { "\xe0\x80\x80", false },     // overlong
        { "\xed\xa0\x80", false },     // surrogate
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xf5\x80\x80\x80", false },
        { "\xff", false },
    };

    for (const auto& c : cases)
    {
        // The same bytes go to all three validators, so they must agree on every case.
        EXPECT_EQ (vornel::json::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << testing::PrintToString (c.bytes);
        EXPECT_EQ (updatejson::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << testing::PrintToString (c.bytes);
        EXPECT_EQ (presetjson::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << testing::PrintToString (c.bytes);
    }
}
