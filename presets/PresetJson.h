#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

/** The JSON text of user preset files and of preset text on the clipboard.

    JUCE 7's JSON writer escapes every non-ASCII character and its parser does not rejoin escaped
    surrogate pairs, so a preset named with an emoji would not load again; its recursive parser
    also has no depth limit. This reader and writer keep text lossless (raw UTF-8 out, raw UTF-8
    or escapes in) and refuse hostile input before it can exhaust the stack or the message thread.
    These are the preset rules over the shared reader and writer in common/Json.h. */
namespace vornel::presetjson
{
/** Largest text read as a preset; a real preset is a few kilobytes. */
constexpr size_t maximumTextBytes = 1024 * 1024;

/** Deepest nesting of objects and arrays: a preset needs three levels. */
constexpr int maximumDepth = 32;

/** Most members one object may have: a preset's largest object has 69. Member lookup in a JUCE
    object is linear, so this keeps a hostile text from taking quadratic time. */
constexpr int maximumMembers = 4096;

/** True when the bytes are UTF-8: no overlong forms, surrogates or code points past U+10FFFF. */
bool isValidUtf8 (const char* data, size_t size) noexcept;

/** Parses one JSON document from UTF-8 bytes (a leading byte-order mark is skipped).

    Returns nothing when the bytes are larger than maximumTextBytes, are not valid UTF-8, nest
    deeper than maximumDepth, hold an object with more than maximumMembers members or are not
    one well-formed JSON value followed only by white space. A number written without fraction or
    exponent becomes an int (or int64 when it needs one); other numbers become doubles. A number
    too large for a double becomes an infinite double (a parameter then takes its nearest legal
    value, as from a saved state); one too small becomes zero. Duplicate keys: the last value wins. A
    member with an empty key is left out. Escaped surrogate pairs are rejoined; a lone surrogate
    becomes U+FFFD; an escaped NUL refuses the document (JUCE strings end at NUL). */
std::optional<juce::var> parse (const char* utf8, size_t numBytes);

/** parse() of a string's UTF-8 form. */
std::optional<juce::var> parse (const juce::String& text);

/** The single-line text of a value, spaced as JUCE's writer does it all on one line (a blank after
    each colon and each comma). Strings are raw UTF-8 with only the quote, the backslash and
    control characters escaped. A double that is exactly a float is written with the fewest digits
    that give back that float, any other double with the fewest that give back the double; an
    integral double keeps a ".0" so it reads back as a double. Non-finite numbers, void and
    values JSON cannot hold are written as null. */
juce::String toSingleLine (const juce::var& value);
} // namespace vornel::presetjson
