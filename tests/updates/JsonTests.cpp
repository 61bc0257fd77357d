/*
 * Tests the strict JSON reader and writer. parse must refuse everything outside strict JSON, plus
 * empty keys, NUL escapes, unpaired surrogates and trailing text. It must also keep exact integers
 * apart from other numbers, limit nesting depth and decode escapes. toSingleLine output must parse
 * back to the same text. textOf and isValidUtf8 are checked case by case.
 */
#include "updates/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace json = hvk::updates::json;

namespace
{
juce::String utf8 (const std::string& text)
{
    // The explicit byte length makes juce read every test string as UTF-8 bytes, with no length
    // guess.
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

std::string nested (int depth)
{
    // nested (3) gives "[[[]]]": depth opening brackets, then as many closing ones.
    return std::string (static_cast<size_t> (depth), '[') + std::string (static_cast<size_t> (depth), ']');
}
} // namespace

TEST (UpdateJson, RejectsWhatStrictJsonRejects)
{
    // Each input must fail on its own. The list holds what lenient readers often accept: trailing
    // commas, single quotes, leading zeros, raw tabs inside strings, bad escapes and any text
    // after the top-level value.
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
        EXPECT_FALSE (json::parse (utf8 (text)).has_value()) << text;
}

TEST (UpdateJson, KeepsIntegersApartFromOtherNumbers)
{
    // Only integer literals that fit a signed 64-bit value count as integers. 9223372036854775807
    // is the largest such value and one more is not. "-0" counts, while 7.0 and 1e2 do not even
    // though their values are whole.
    const auto parsed = json::parse ("{\"small\":5,\"negative\":-7,\"zero\":-0,\"big\":9223372036854775807,"
                                     "\"tooBig\":9223372036854775808,\"fraction\":12.5,\"wholeFraction\":7.0,"
                                     "\"exponent\":1e2,\"text\":\"6\",\"flag\":true}");
    ASSERT_TRUE (parsed.has_value());
    const auto& v = *parsed;

    EXPECT_TRUE (json::isInteger (v["small"]));
    EXPECT_EQ (json::integerOr (v["negative"], 0), -7);
    EXPECT_TRUE (json::isInteger (v["zero"]));
    EXPECT_EQ (json::integerOr (v["big"], 0), 9223372036854775807LL);

    for (const char* notInteger : { "tooBig", "fraction", "wholeFraction", "exponent", "text", "flag", "missing" })
        EXPECT_FALSE (json::isInteger (v[notInteger])) << notInteger;

    EXPECT_DOUBLE_EQ (static_cast<double> (v["fraction"]), 12.5);
}

TEST (UpdateJson, NestingBeyondTheLimitIsRejectedWithoutExhaustingTheStack)
{
    // Exactly maximumDepth levels parse and one more is refused. The million-level array and
    // 200000 unclosed objects must also return a refusal instead of crashing the process.
    EXPECT_TRUE (json::parse (nested (json::maximumDepth)).has_value());
    EXPECT_FALSE (json::parse (nested (json::maximumDepth + 1)).has_value());
    EXPECT_FALSE (json::parse (nested (1000000)).has_value());
    EXPECT_FALSE (json::parse (juce::String::repeatedString ("{\"a\":", 200000)).has_value());
}

TEST (UpdateJson, DecodesEscapesAndSurrogatePairs)
{
    const auto parsed = json::parse (R"({"s":"q\"b\\s\/n\nt\tu\u00e9e\ud83c\udfb5"})");
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ ((*parsed)["s"].toString(), utf8 ("q\"b\\s/n\nt\tu\xc3\xa9" "e\xf0\x9f\x8e\xb5"));
}

TEST (UpdateJson, SingleLineTextRoundTripsWithRawUtf8)
{
    const auto source = utf8 ("{\"label\":\"Caf\xc3\xa9 \xf0\x9f\x8e\xb5 \\\"q\\\" \\\\ \\n\",\"n\":-12,\"big\":4294967296,"
                              "\"d\":7.0,\"e\":0.1,\"list\":[true,false,null,[],{}],\"z\":{\"k\":1}}");
    const auto parsed = json::parse (source);
    ASSERT_TRUE (parsed.has_value());

    const auto text = json::toSingleLine (*parsed);
    // The output must match the source byte for byte. So raw non-ASCII stays raw, only quotes,
    // backslashes and line breaks are escaped, 4294967296 stays an integer and 7.0 keeps its
    // fraction.
    EXPECT_EQ (text, source);
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto again = json::parse (text);
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (json::toSingleLine (*again), text);
    // The second parse shows that 7.0 survives as a double, not an integer.
    EXPECT_TRUE ((*again)["d"].isDouble());
}

TEST (UpdateJson, StoredTextAtMostDoublesItsSize)
{
    // Quotes, backslashes and line breaks take two bytes; everything else stays one byte each,
    // non-ASCII text included.
    const auto awkward = utf8 (std::string (1000, '\\') + std::string (1000, '"') + std::string (1000, '\n') + "\xc3\xa9\xe2\x82\xac");
    const auto text = json::toSingleLine (awkward);
    // Worked size: 1000 each of backslashes, quotes and line breaks become two bytes each (6000),
    // the 5 non-ASCII bytes stay 5, and the surrounding quotes add 2, giving 6007.
    EXPECT_EQ (text.getNumBytesAsUTF8(), 2u + 2u * 3000u + 5u);
}

TEST (UpdateJson, TextOfNonStrings)
{
    const auto parsed = json::parse ("{\"i\":11,\"d\":12.3,\"t\":true,\"n\":null,\"a\":[\"x\"]}");
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (json::textOf ((*parsed)["i"]), "11");
    EXPECT_EQ (json::textOf ((*parsed)["d"]), "12.3");
    EXPECT_EQ (json::textOf ((*parsed)["t"]), "true");
    // A null and a missing key both give empty text, while an array gives its JSON text.
    EXPECT_EQ (json::textOf ((*parsed)["n"]), "");
    EXPECT_EQ (json::textOf ((*parsed)["missing"]), "");
    EXPECT_EQ (json::textOf ((*parsed)["a"]), "[\"x\"]");
}

TEST (UpdateJson, Utf8Validation)
{
    struct Case { std::string bytes; bool valid; };
    // Besides the marked cases, a lone byte that never occurs in UTF-8 must be refused.
    const Case cases[] = {
        { "plain", true },
        { "\xc3\xa9", true },
        { "\xf0\x9f\x8e\xb5", true },
        { "\xc3", false },              // truncated
        { "\xc0\xaf", false },          // overlong
        { "\xed\xa0\x80", false },      // surrogate
        { "\xf4\x90\x80\x80", false },  // above U+10FFFF
        { "\xff", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (json::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << testing::PrintToString (c.bytes);
}
