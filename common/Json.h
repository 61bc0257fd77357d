#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <limits>
#include <optional>

/** The one strict JSON reader and writer of the product, shared by preset files, preset text and
    the update notifier.

    JUCE 7's JSON writer escapes every non-ASCII character and its parser does not rejoin escaped
    surrogate pairs, so text with an emoji would not read back; its recursive parser also has no
    depth limit. This reader and writer keep text lossless (raw UTF-8 out, raw UTF-8 or escapes in),
    keep integers apart from other numbers and refuse hostile input before it can exhaust the
    stack. Each caller states its own limits and leniencies in ReadRules and WriteStyle. */
namespace vornel::json
{
/** What a document may hold, and what becomes of the few things callers treat differently. */
struct ReadRules
{
    /** Largest text read, byte-order mark included. */
    size_t maximumBytes = std::numeric_limits<size_t>::max();

    /** Deepest nesting of objects and arrays; the limit keeps a hostile document from exhausting
        the stack, both while parsing and while the parsed value is destroyed. */
    int maximumDepth = 32;

    /** Most members one object may have (member lookup in a JUCE object is linear). */
    int maximumMembers = std::numeric_limits<int>::max();

    /** A leading UTF-8 byte-order mark is skipped; otherwise it refuses the document. */
    bool skipByteOrderMark = false;

    /** Raw control characters other than NUL are kept inside strings; otherwise they refuse the
        document. */
    bool allowRawControlCharacters = false;

    /** An escaped lone surrogate becomes U+FFFD; otherwise it refuses the document. */
    bool replaceLoneSurrogates = false;

    /** A member with an empty key (which juce::Identifier cannot hold) is left out; otherwise it
        refuses the document. */
    bool skipEmptyKeys = false;

    /** A number too large for a double is a missing value (left out of its object, void in an
        array or as the document); otherwise it becomes an infinite double. */
    bool tooLargeNumberIsMissing = false;
};

/** How toSingleLine() lays out its text. */
struct WriteStyle
{
    /** A blank after each colon and each comma, as JUCE's writer does on one line. */
    bool spaced = false;

    /** A double that is exactly a float is written with the fewest digits that give back that
        float ("0.1" rather than "0.10000000149011612"). */
    bool shortestFloatDigits = false;
};

/** True when the bytes are UTF-8: no overlong forms, surrogates or code points past U+10FFFF. */
bool isValidUtf8 (const char* data, size_t size) noexcept;

/** Parses one JSON document (RFC 8259) from UTF-8 bytes.

    Returns nothing when the bytes are null, larger than the rules allow, not valid UTF-8, nest too
    deep, hold an object with too many members or are not one well-formed value followed only by
    white space; single quotes, trailing commas, \u0000 and unknown escapes refuse it too. A
    number written without fraction or exponent becomes an int (or int64 when it needs one; past
    64 bits it becomes a double); other numbers become doubles. A number too small for a double
    becomes a signed zero. Escaped surrogate pairs are rejoined. Duplicate keys: the last wins. */
std::optional<juce::var> parse (const char* utf8, size_t numBytes, const ReadRules& rules);

/** parse() of a string's UTF-8 form. */
std::optional<juce::var> parse (const juce::String& text, const ReadRules& rules);

/** The single-line text of a value, keys in their stored order. Strings are raw UTF-8 with only
    the quote, the backslash and control characters escaped (so text grows at most twofold). A
    double is written with the fewest digits that read back to it and keeps a fraction or exponent
    so it reads back as a double. Non-finite numbers, void and values JSON cannot hold are null. */
juce::String toSingleLine (const juce::var& value, const WriteStyle& style = {});

/** True when the value came from a JSON number written as an integer of at most 64 bits. */
bool isInteger (const juce::var& value) noexcept;

/** The value of a JSON integer, else the given fallback. */
juce::int64 integerOr (const juce::var& value, juce::int64 fallback) noexcept;

/** A value read as text: a string as it is, null or a missing key as the empty text, true and
    false as those words, and anything else as its unspaced single-line JSON text. */
juce::String textOf (const juce::var& value);
} // namespace vornel::json
