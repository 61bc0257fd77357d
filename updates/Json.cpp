#include "updates/Json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace hvk::updates::json
{
namespace
{
class Parser
{
public:
    Parser (const char* begin, const char* finish) noexcept : position (begin), end (finish) {}

    std::optional<juce::var> parseDocument()
    {
        skipWhitespace();
        auto value = parseValue (0);

        if (! value.has_value())
            return std::nullopt;

        skipWhitespace();

        if (position != end)
            return std::nullopt;

        return value;
    }

private:
    const char* position;
    const char* const end;

    bool atEnd() const noexcept { return position == end; }
    char peek() const noexcept { return atEnd() ? '\0' : *position; }

    void skipWhitespace() noexcept
    {
        while (! atEnd() && (*position == ' ' || *position == '\t' || *position == '\n' || *position == '\r'))
            ++position;
    }

    bool matchWord (const char* word) noexcept
    {
        const auto length = std::char_traits<char>::length (word);

        if (static_cast<size_t> (end - position) < length || std::char_traits<char>::compare (position, word, length) != 0)
            return false;

        position += length;
        return true;
    }

    std::optional<juce::var> parseValue (int depth)
    {
        switch (peek())
        {
            case '{': return parseObject (depth + 1);
            case '[': return parseArray (depth + 1);
            case '"':
            {
                auto text = parseString();

                if (! text.has_value())
                    return std::nullopt;

                return juce::var (*text);
            }
            case 't': return matchWord ("true") ? std::optional<juce::var> (juce::var (true)) : std::nullopt;
            case 'f': return matchWord ("false") ? std::optional<juce::var> (juce::var (false)) : std::nullopt;
            case 'n': return matchWord ("null") ? std::optional<juce::var> (juce::var()) : std::nullopt;
            default: return parseNumber();
        }
    }

    std::optional<juce::var> parseObject (int depth)
    {
        if (depth > maximumDepth)
            return std::nullopt;

        ++position; // '{'
        auto* object = new juce::DynamicObject();
        juce::var result (object);
        skipWhitespace();

        if (peek() == '}')
        {
            ++position;
            return result;
        }

        for (;;)
        {
            skipWhitespace();

            if (peek() != '"')
                return std::nullopt;

            auto key = parseString();

            // juce::Identifier cannot hold an empty name.
            if (! key.has_value() || key->isEmpty())
                return std::nullopt;

            skipWhitespace();

            if (peek() != ':')
                return std::nullopt;

            ++position;
            skipWhitespace();
            auto value = parseValue (depth);

            if (! value.has_value())
                return std::nullopt;

            object->setProperty (juce::Identifier (*key), std::move (*value));
            skipWhitespace();

            if (peek() == ',')
            {
                ++position;
                continue;
            }

            if (peek() == '}')
            {
                ++position;
                return result;
            }

            return std::nullopt;
        }
    }

    std::optional<juce::var> parseArray (int depth)
    {
        if (depth > maximumDepth)
            return std::nullopt;

        ++position; // '['
        juce::Array<juce::var> elements;
        skipWhitespace();

        if (peek() == ']')
        {
            ++position;
            return juce::var (elements);
        }

        for (;;)
        {
            skipWhitespace();
            auto value = parseValue (depth);

            if (! value.has_value())
                return std::nullopt;

            elements.add (std::move (*value));
            skipWhitespace();

            if (peek() == ',')
            {
                ++position;
                continue;
            }

            if (peek() == ']')
            {
                ++position;
                return juce::var (std::move (elements));
            }

            return std::nullopt;
        }
    }

    std::optional<juce::uint32> parseHexQuad() noexcept
    {
        if (end - position < 4)
            return std::nullopt;

        juce::uint32 value = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (*position++));

            if (digit < 0)
                return std::nullopt;

            value = (value << 4) | static_cast<juce::uint32> (digit);
        }

        return value;
    }

    static void appendUtf8 (std::string& out, juce::uint32 codePoint)
    {
        if (codePoint < 0x80)
        {
            out += static_cast<char> (codePoint);
        }
        else if (codePoint < 0x800)
        {
            out += static_cast<char> (0xc0 | (codePoint >> 6));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            out += static_cast<char> (0xe0 | (codePoint >> 12));
            out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else
        {
            out += static_cast<char> (0xf0 | (codePoint >> 18));
            out += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f));
            out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
    }

    std::optional<juce::String> parseString()
    {
        ++position; // opening quote
        std::string bytes;

        for (;;)
        {
            if (atEnd())
                return std::nullopt;

            const auto c = static_cast<unsigned char> (*position++);

            if (c == '"')
                break;

            if (c < 0x20)
                return std::nullopt;

            if (c != '\\')
            {
                bytes += static_cast<char> (c);
                continue;
            }

            if (atEnd())
                return std::nullopt;

            switch (*position++)
            {
                case '"': bytes += '"'; break;
                case '\\': bytes += '\\'; break;
                case '/': bytes += '/'; break;
                case 'b': bytes += '\b'; break;
                case 'f': bytes += '\f'; break;
                case 'n': bytes += '\n'; break;
                case 'r': bytes += '\r'; break;
                case 't': bytes += '\t'; break;
                case 'u':
                {
                    auto unit = parseHexQuad();

                    if (! unit.has_value() || *unit == 0 || (*unit >= 0xdc00 && *unit <= 0xdfff))
                        return std::nullopt;

                    auto codePoint = *unit;

                    if (codePoint >= 0xd800 && codePoint <= 0xdbff)
                    {
                        if (! matchWord ("\\u"))
                            return std::nullopt;

                        const auto low = parseHexQuad();

                        if (! low.has_value() || *low < 0xdc00 || *low > 0xdfff)
                            return std::nullopt;

                        codePoint = 0x10000 + ((codePoint - 0xd800) << 10) + (*low - 0xdc00);
                    }

                    appendUtf8 (bytes, codePoint);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }

        if (! isValidUtf8 (bytes.data(), bytes.size()))
            return std::nullopt;

        return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
    }

    static bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    std::optional<juce::var> parseNumber()
    {
        const auto* start = position;

        if (peek() == '-')
            ++position;

        if (peek() == '0')
        {
            ++position;
        }
        else if (isDigit (peek()))
        {
            while (isDigit (peek()))
                ++position;
        }
        else
        {
            return std::nullopt;
        }

        bool isIntegerLiteral = true;

        if (peek() == '.')
        {
            isIntegerLiteral = false;
            ++position;

            if (! isDigit (peek()))
                return std::nullopt;

            while (isDigit (peek()))
                ++position;
        }

        if (peek() == 'e' || peek() == 'E')
        {
            isIntegerLiteral = false;
            ++position;

            if (peek() == '+' || peek() == '-')
                ++position;

            if (! isDigit (peek()))
                return std::nullopt;

            while (isDigit (peek()))
                ++position;
        }

        if (isIntegerLiteral)
        {
            juce::int64 value = 0;
            const auto [end64, error] = std::from_chars (start, position, value);

            if (error == std::errc() && end64 == position)
            {
                if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
                    return juce::var (static_cast<int> (value));

                return juce::var (value);
            }
        }

        // from_chars ignores the locale, which a host may have set to a decimal comma.
        double value = 0.0;
        const auto [endDouble, error] = std::from_chars (start, position, value);

        if (endDouble != position || (error != std::errc() && error != std::errc::result_out_of_range))
            return std::nullopt;

        if (error == std::errc::result_out_of_range)
            value = (*start == '-' ? -1.0 : 1.0) * std::numeric_limits<double>::infinity();

        return juce::var (value);
    }
};

void writeString (juce::MemoryOutputStream& out, const juce::String& text)
{
    out.writeByte ('"');

    for (const auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);

        switch (c)
        {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:
                if (c < 0x20)
                    out << "\\u00" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2);
                else
                    out.writeByte (static_cast<char> (c));
                break;
        }
    }

    out.writeByte ('"');
}

void writeDouble (juce::MemoryOutputStream& out, double value)
{
    if (! std::isfinite (value))
    {
        out << "null";
        return;
    }

    char buffer[64];
    const auto [end, error] = std::to_chars (buffer, buffer + sizeof (buffer), value);
    juce::ignoreUnused (error);
    const std::string text (buffer, end);
    out << text.c_str();

    if (text.find_first_of (".eE") == std::string::npos)
        out << ".0";
}

void write (juce::MemoryOutputStream& out, const juce::var& value)
{
    if (value.isString())
    {
        writeString (out, value.toString());
    }
    else if (value.isBool())
    {
        out << (static_cast<bool> (value) ? "true" : "false");
    }
    else if (value.isInt() || value.isInt64())
    {
        out << juce::String (static_cast<juce::int64> (value));
    }
    else if (value.isDouble())
    {
        writeDouble (out, static_cast<double> (value));
    }
    else if (const auto* array = value.getArray())
    {
        out.writeByte ('[');

        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out.writeByte (',');

            write (out, array->getReference (i));
        }

        out.writeByte (']');
    }
    else if (auto* object = value.getDynamicObject())
    {
        out.writeByte ('{');
        bool first = true;

        for (const auto& property : object->getProperties())
        {
            if (! first)
                out.writeByte (',');

            first = false;
            writeString (out, property.name.toString());
            out.writeByte (':');
            write (out, property.value);
        }

        out.writeByte ('}');
    }
    else
    {
        out << "null";
    }
}
} // namespace

std::optional<juce::var> parse (const juce::String& text)
{
    const auto* begin = text.toRawUTF8();
    return Parser (begin, begin + text.getNumBytesAsUTF8()).parseDocument();
}

juce::String toSingleLine (const juce::var& value)
{
    juce::MemoryOutputStream out;
    write (out, value);
    return out.toUTF8();
}

juce::String textOf (const juce::var& value)
{
    if (value.isString())
        return value.toString();

    if (value.isVoid() || value.isUndefined())
        return {};

    return toSingleLine (value);
}

bool isInteger (const juce::var& value) noexcept
{
    return value.isInt() || value.isInt64();
}

juce::int64 integerOr (const juce::var& value, juce::int64 fallback) noexcept
{
    return isInteger (value) ? static_cast<juce::int64> (value) : fallback;
}

bool isValidUtf8 (const char* data, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* end = p + size;

    while (p < end)
    {
        const auto lead = *p++;

        if (lead < 0x80)
            continue;

        int continuation = 0;
        juce::uint32 codePoint = 0;
        juce::uint32 minimum = 0;

        if ((lead & 0xe0) == 0xc0)      { continuation = 1; codePoint = lead & 0x1fu; minimum = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { continuation = 2; codePoint = lead & 0x0fu; minimum = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { continuation = 3; codePoint = lead & 0x07u; minimum = 0x10000; }
        else return false;

        if (end - p < continuation)
            return false;

        for (int i = 0; i < continuation; ++i)
        {
            const auto next = *p++;

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }

    return true;
}
} // namespace hvk::updates::json
