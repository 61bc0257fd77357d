#include "plugin/StateBlock.h"

#include "common/Json.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vornel::state
{
namespace
{
bool startsWith (const char* text, size_t numBytes, size_t at, const char* prefix) noexcept
{
    const auto length = std::strlen (prefix);
    return at + length <= numBytes && std::memcmp (text + at, prefix, length) == 0;
}

/** Index just past the first occurrence of terminator at or after from, or 0 when none. */
size_t findEndOf (const char* text, size_t numBytes, size_t from, const char* terminator) noexcept
{
    const auto length = std::strlen (terminator);

    for (auto i = from; i + length <= numBytes; ++i)
        if (std::memcmp (text + i, terminator, length) == 0)
            return i + length;

    return 0;
}

char toLowerAscii (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}

/** Length of a well-formed reference at text[0] == '&', or 0. The parser matches the five
        named entities ignoring case and looks every other name up in a DOCTYPE, so only these
        and references to real characters (not NUL, not a surrogate, at most U+10FFFF) pass. */
size_t referenceLength (const char* text, size_t numBytes) noexcept
{
    static constexpr const char* named[] = { "amp;", "quot;", "apos;", "lt;", "gt;" };

    for (const auto* name : named)
    {
        const auto length = std::strlen (name);

        if (1 + length > numBytes)
            continue;

        bool same = true;

        for (size_t k = 0; k < length && same; ++k)
            same = toLowerAscii (text[1 + k]) == name[k];

        if (same)
            return 1 + length;
    }

    if (numBytes < 2 || text[1] != '#')
        return 0;

    size_t i = 2;
    const bool hex = i < numBytes && (text[i] == 'x' || text[i] == 'X');

    if (hex)
        ++i;

    // The parser gives up on more digits than these.
    const size_t maxDigits = hex ? 8 : 12;
    uint32_t codePoint = 0;
    size_t digits = 0;

    for (; i < numBytes; ++i)
    {
        const auto c = text[i];
        int digit = -1;

        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;

        if (digit < 0)
            break;

        codePoint = codePoint * (hex ? 16u : 10u) + static_cast<uint32_t> (digit);

        if (++digits > maxDigits || codePoint > 0x10ffff)
            return 0;
    }

    if (digits == 0 || i >= numBytes || text[i] != ';')
        return 0;

    if (codePoint == 0 || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;

    return i + 1;
}

bool isTagNameStart (char c) noexcept
{
    const auto byte = static_cast<unsigned char> (c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
           || byte == '_' || byte == '-' || byte == ':' || byte == '.' || byte >= 0x80;
}
} // namespace

BlockError checkXmlMarkup (const char* text, size_t numBytes) noexcept
{
    // Mirrors how the parser walks the text, erring on the side of counting too deep: an
    // element whose tag the parser would end early (an unquoted value) still counts here.
    int depth = 0;
    size_t i = 0;
    bool insideDocument = false;

    // Whatever the quotes: a processing instruction anywhere past the declaration is refused, as
    // the parser can loop without end on one among an element's children.
    if (const auto* first = static_cast<const char*> (std::memchr (text, '<', numBytes)); first != nullptr)
    {
        const auto start = static_cast<size_t> (first - text) + 1;
        for (auto at = start; at + 1 < numBytes; ++at)
            if (text[at] == '<' && text[at + 1] == '?')
                return BlockError::malformed;
    }

    while (i < numBytes)
    {
        const auto c = text[i];

        if (c == '&')
        {
            const auto length = referenceLength (text + i, numBytes - i);

            if (length == 0)
                return BlockError::malformed;

            i += length;
            continue;
        }

        if (c != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (text, numBytes, i, "<?"))
        {
            // Only the declaration before the root belongs in a state: the parser can loop
            // without end on a processing instruction among an element's children.
            if (insideDocument)
                return BlockError::malformed;

            i = findEndOf (text, numBytes, i + 2, "?>");

            if (i == 0)
                return BlockError::malformed;

            continue;
        }

        if (startsWith (text, numBytes, i, "<!--"))
        {
            i = findEndOf (text, numBytes, i + 4, "-->");

            if (i == 0)
                return BlockError::malformed;

            continue;
        }

        if (startsWith (text, numBytes, i, "<![CDATA["))
        {
            i = findEndOf (text, numBytes, i + 9, "]]>");

            if (i == 0)
                return BlockError::malformed;

            continue;
        }

        if (startsWith (text, numBytes, i, "<!"))
            return BlockError::declaration;

        if (startsWith (text, numBytes, i, "</"))
        {
            i = findEndOf (text, numBytes, i + 2, ">");

            if (i == 0)
                return BlockError::malformed;

            depth = std::max (0, depth - 1);
            continue;
        }

        // A start tag: its name must follow the '<' at once (the parser would also skip white
        // space and comments there, which no state we write contains).
        ++i;
        insideDocument = true;

        if (i >= numBytes || ! isTagNameStart (text[i]))
            return BlockError::malformed;

        for (;;)
        {
            if (i >= numBytes)
                return BlockError::malformed;

            const auto t = text[i];

            if (t == '"' || t == '\'')
            {
                for (++i;; ++i)
                {
                    if (i >= numBytes)
                        return BlockError::malformed;

                    if (text[i] == t)
                        break;

                    // The framework's writer escapes '<' in a value: a raw one means the quotes
                    // pair differently for the parser, which may then loop on what follows.
                    if (text[i] == '<')
                        return BlockError::malformed;

                    if (text[i] == '&')
                    {
                        const auto length = referenceLength (text + i, numBytes - i);

                        if (length == 0)
                            return BlockError::malformed;

                        i += length - 1;
                    }
                }

                ++i;
                continue;
            }

            if (t == '<' || t == '&')
                return BlockError::malformed;

            if (t == '/' && i + 1 < numBytes && text[i + 1] == '>')
            {
                i += 2;
                break;
            }

            if (t == '>')
            {
                ++i;

                if (++depth > maxElementDepth)
                    return BlockError::tooDeep;

                break;
            }

            ++i;
        }
    }

    return BlockError::none;
}

BlockContents readStateBlock (const void* data, int sizeInBytes, juce::StringRef requiredRootTag)
{
    BlockContents result;

    if (data == nullptr || sizeInBytes <= 8)
    {
        result.error = BlockError::tooShort;
        return result;
    }

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagicNumber)
    {
        result.error = BlockError::badMagic;
        return result;
    }

    const auto declaredLength = static_cast<int32_t> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (declaredLength <= 0)
    {
        result.error = BlockError::badLength;
        return result;
    }

    // As the framework reads its own blocks: the terminating zero is not needed, and a host
    // that cut it off (or any bytes after the text) still gets its project back.
    const auto length = std::min (static_cast<size_t> (declaredLength), static_cast<size_t> (sizeInBytes - 8));
    const auto* text = bytes + 8;
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, length));
    const auto textLength = zero != nullptr ? static_cast<size_t> (zero - text) : length;

    if (! json::isValidUtf8 (text, textLength))
    {
        result.error = BlockError::invalidUtf8;
        return result;
    }

    if (const auto markupError = checkXmlMarkup (text, textLength); markupError != BlockError::none)
    {
        result.error = markupError;
        return result;
    }

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (textLength)));

    if (xml == nullptr)
    {
        result.error = BlockError::notXml;
        return result;
    }

    if (! xml->getTagName().equalsIgnoreCase (requiredRootTag))
    {
        result.error = BlockError::wrongRoot;
        return result;
    }

    result.xml = std::move (xml);
    return result;
}

int nestingDepth (const juce::XmlElement& element) noexcept
{
    int deepest = 0;

    for (const auto* child : element.getChildIterator())
        deepest = std::max (deepest, nestingDepth (*child));

    return 1 + deepest;
}

void writeStateBlock (const juce::XmlElement& xml, juce::MemoryBlock& dest)
{
    juce::AudioProcessor::copyXmlToBinary (xml, dest);
}
} // namespace vornel::state
