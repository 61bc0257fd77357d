#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace hvk::updates::json
{
/** Deepest nesting of objects and arrays a document may have. A feed needs four levels and the
    state file two; the limit keeps a hostile document from exhausting the worker's small stack,
    both while parsing and while the parsed value is destroyed. */
constexpr int maximumDepth = 32;

/** Parses one strict JSON document (RFC 8259) into a var.

    Unlike juce::JSON this keeps what the update rules depend on: a number written without fraction
    or exponent becomes an int or int64 (one that does not fit 64 bits becomes a double, so it no
    longer counts as an integer), \u escapes combine surrogate pairs, and nesting deeper than
    maximumDepth, single quotes, trailing commas, control characters inside strings, \u0000, lone
    surrogates, empty keys and trailing text reject the document. Duplicate keys: the last wins.
    A number too large for a double becomes an infinite one, one too small a signed zero.
    Returns nothing when the text is not a valid document. These are the update rules over the
    shared reader and writer in common/Json.h. */
std::optional<juce::var> parse (const juce::String& text);

/** The single-line text of a value: no spaces, keys in their stored order, text as raw UTF-8 with
    only quote, backslash and control characters escaped (so a stored text grows at most twofold),
    doubles with a fraction or exponent so they read back as doubles, non-finite numbers as null.
    The shared state file is written, and compared, with this one serialiser. */
juce::String toSingleLine (const juce::var& value);

/** A value read as text: a string as it is, null or a missing key as the empty text, true and
    false as those words, and anything else as its single-line JSON text. */
juce::String textOf (const juce::var& value);

/** True when the value came from a JSON number written as an integer of at most 64 bits. */
bool isInteger (const juce::var& value) noexcept;

/** The value of a JSON integer, else the given fallback. */
juce::int64 integerOr (const juce::var& value, juce::int64 fallback) noexcept;

/** True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points above
    U+10FFFF). */
bool isValidUtf8 (const char* data, size_t size) noexcept;
} // namespace hvk::updates::json
