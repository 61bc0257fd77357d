/*
 * Reads JSON text into juce::var values and writes them back out as single-line text. parse()
 * checks the size limit, drops an optional byte-order mark and checks the whole text as UTF-8
 * before a recursive-descent Parser walks it. Every Parser method advances one shared position
 * pointer and returns nothing on any refusal, and that refusal travels straight up to parse().
 * Parsed carries a "missing" flag for numbers too large for a double, and the enclosing object,
 * array or document decides what to do with it. toSingleLine() runs the recursive write(), which
 * hands strings to writeString() and doubles to formatDouble().
 */
#include "common/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace vornel::json
{
namespace
{
// Each lead byte gives the sequence length, and the payload bits are gathered from the
// continuation bytes. For example, C3 A9 gives (3 << 6) | 0x29 = 0xE9, which is at least 0x80 and
// is accepted; C0 80 gives 0, which is overlong and refused.
bool isValidUtf8Bytes (const unsigned char* data, size_t size) noexcept
{
    size_t i = 0;

    while (i < size)
    {
        const auto lead = data[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        uint32_t codePoint = 0;

        // Stray continuation bytes (0x80 to 0xBF) and lead bytes 0xF8 and above match none of
        // these masks and are refused by the final else.
        if ((lead & 0xe0) == 0xc0)
        {
            length = 2;
            codePoint = lead & 0x1fu;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            length = 3;
            codePoint = lead & 0x0fu;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            length = 4;
            codePoint = lead & 0x07u;
        }
        else
            return false;

        // This catches a sequence cut off by the end of the buffer; since i < size here, the
        // subtraction cannot wrap.
        if (size - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
        {
            if ((data[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (data[i + k] & 0x3fu);
        }

        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
        static constexpr uint32_t smallest[] { 0, 0, 0x80, 0x800, 0x10000 };
        // The table is indexed by sequence length, so slots 0 and 1 are never read.
        if (codePoint < smallest[length] || (codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint > 0x10ffff)
            return false;

        i += length;
    }

    return true;
}

// Expects a code point no greater than 0x10FFFF. Callers pass a non-surrogate BMP value, 0xFFFD or
// a rejoined pair, so the four-byte branch tops out at F4 8F BF BF. For example, 0xE9 becomes C3
// A9.
void appendUtf8 (std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80)
    {
        out += (char) codePoint;
    }
    else if (codePoint < 0x800)
    {
        out += (char) (0xc0 | (codePoint >> 6));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
    else if (codePoint < 0x10000)
    {
        out += (char) (0xe0 | (codePoint >> 12));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (codePoint >> 18));
        out += (char) (0x80 | ((codePoint >> 12) & 0x3f));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
}

/** A parsed value, or the marker of a number too large for a double (a missing value). */
struct Parsed
{
    juce::var value;
    // Only parseNumber() sets this flag; every container and parseDocument() turn it into an
    // omission or a void.
    bool missing = false;
};

// A one-pass reader over bytes already checked as UTF-8. The rules are held by reference, so they
// must outlive the parser.
class Parser
{
public:
    Parser (const char* begin, const char* endOfText, const ReadRules& readRules) noexcept
        : position (begin), end (endOfText), rules (readRules) {}

    // Accepts one value with only whitespace around it. A top-level missing number becomes void
    // instead of a refusal.
    std::optional<juce::var> parseDocument()
    {
        skipWhitespace();
        auto parsed = parseValue (0);

        if (! parsed.has_value())
            return std::nullopt;

        skipWhitespace();

        if (position != end)
            return std::nullopt;

        if (parsed->missing)
            return juce::var();

        return std::move (parsed->value);
    }

private:
    const char* position;
    const char* const end;
    const ReadRules& rules;

    bool atEnd() const noexcept { return position == end; }
    // At the end this yields '\0', so every case test and digit test fails there; a NUL byte in
    // the text yields '\0' too and is refused the same way.
    char peek() const noexcept { return atEnd() ? '\0' : *position; }

    // Only the four JSON whitespace bytes are skipped; a form feed or a non-breaking space refuses
    // the document.
    void skipWhitespace() noexcept
    {
        while (! atEnd() && (*position == ' ' || *position == '\t' || *position == '\n' || *position == '\r'))
            ++position;
    }

    // The length is checked before comparing, so "tru" at the end of the text is refused without
    // reading past end.
    bool matchWord (std::string_view word) noexcept
    {
        if ((size_t) (end - position) < word.size() || std::string_view (position, word.size()) != word)
            return false;

        position += word.size();
        return true;
    }

    // Depth grows only on entering a container. With the default maximumDepth of 32, the nth
    // nested bracket gets depth n, so the 33rd is refused.
    std::optional<Parsed> parseValue (int depth)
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
                return Parsed { juce::var (*text) };
            }
            case 't':
                if (matchWord ("true"))
                    return Parsed { juce::var (true) };
                return std::nullopt;
            case 'f':
                if (matchWord ("false"))
                    return Parsed { juce::var (false) };
                return std::nullopt;
            case 'n':
                if (matchWord ("null"))
                    return Parsed { juce::var() };
                return std::nullopt;
            // Anything else, including a stray '}' or a quote-less word, is refused by
            // parseNumber().
            default: return parseNumber();
        }
    }

    std::optional<Parsed> parseObject (int depth)
    {
        // The depth is checked before '{' is consumed; the refusal ends the whole parse anyway.
        if (depth > rules.maximumDepth)
            return std::nullopt;

        ++position; // '{'
        // unique_ptr frees the object on every early return; release() hands ownership to the var
        // only on success.
        auto object = std::make_unique<juce::DynamicObject>();
        int members = 0;

        skipWhitespace();

        if (peek() == '}')
        {
            ++position;
            return Parsed { juce::var (object.release()) };
        }

        for (;;)
        {
            skipWhitespace();

            // This also refuses a trailing comma, since '}' after ',' is not a quote.
            if (peek() != '"')
                return std::nullopt;

            auto key = parseString();
            // An empty key is parsed in full first, so a skipped member still has to be well
            // formed.
            if (! key.has_value() || (key->isEmpty() && ! rules.skipEmptyKeys))
                return std::nullopt;

            skipWhitespace();
            if (peek() != ':')
                return std::nullopt;
            ++position;
            skipWhitespace();

            // The same depth is passed on, and a nested container adds one itself.
            auto member = parseValue (depth);
            if (! member.has_value())
                return std::nullopt;

            // Every member counts toward the limit, including those dropped for an empty key or a
            // missing value. A repeated key passes through setProperty, which replaces the earlier
            // value, so the last one wins.
            if (++members > rules.maximumMembers)
                return std::nullopt;

            // juce::Identifier cannot be empty; a member nobody can name is left out.
            if (key->isNotEmpty() && ! member->missing)
                object->setProperty (juce::Identifier (*key), member->value);

            skipWhitespace();

            if (peek() == ',')
            {
                ++position;
                continue;
            }

            if (peek() == '}')
            {
                ++position;
                return Parsed { juce::var (object.release()) };
            }

            return std::nullopt;
        }
    }

    std::optional<Parsed> parseArray (int depth)
    {
        if (depth > rules.maximumDepth)
            return std::nullopt;

        ++position; // '['
        juce::Array<juce::var> elements;

        skipWhitespace();

        if (peek() == ']')
        {
            ++position;
            return Parsed { juce::var (std::move (elements)) };
        }

        for (;;)
        {
            skipWhitespace();

            auto element = parseValue (depth);
            if (! element.has_value())
                return std::nullopt;

            // A missing element is kept as void so later indices do not shift.
            elements.add (element->missing ? juce::var() : std::move (element->value));

            skipWhitespace();

            if (peek() == ',')
            {
                ++position;
                continue;
            }

            if (peek() == ']')
            {
                ++position;
                return Parsed { juce::var (std::move (elements)) };
            }

            return std::nullopt;
        }
    }

    // Reads exactly four hex digits of either case, such as "00e9" giving 0xE9. A bad digit leaves
    // position partway, which is harmless because the caller refuses the document.
    std::optional<uint32_t> parseHex4() noexcept
    {
        if (end - position < 4)
            return std::nullopt;

        uint32_t value = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto c = *position++;
            value <<= 4;

            if (c >= '0' && c <= '9')
                value |= (uint32_t) (c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= (uint32_t) (c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= (uint32_t) (c - 'A' + 10);
            else
                return std::nullopt;
        }

        return value;
    }

    // Called with position on the opening quote. It gathers UTF-8 bytes into a std::string and
    // converts them once at the closing quote.
    std::optional<juce::String> parseString()
    {
        ++position; // opening quote
        std::string bytes;

        for (;;)
        {
            if (atEnd())
                return std::nullopt;

            const auto c = *position++;

            if (c == '"')
                break;

            // A raw NUL is refused even when raw control characters are allowed.
            if (c == '\0' || ((unsigned char) c < 0x20 && ! rules.allowRawControlCharacters))
                return std::nullopt;

            if (c != '\\')
            {
                // The whole text was checked as UTF-8 already; bytes pass through unchanged.
                bytes += c;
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
                    auto unit = parseHex4();
                    if (! unit.has_value())
                        return std::nullopt;

                    // A lone surrogate becomes U+FFFD, or a marker that refuses the document.
                    constexpr uint32_t refused = 0xffffffff;
                    const uint32_t lone = rules.replaceLoneSurrogates ? 0xfffd : refused;
                    uint32_t codePoint = *unit;

                    if (codePoint >= 0xd800 && codePoint <= 0xdbff)
                    {
                        codePoint = lone;

                        // Six bytes are needed for a backslash, a 'u' and four hex digits.
                        if (end - position >= 6 && position[0] == '\\' && position[1] == 'u')
                        {
                            const auto* const afterHigh = position;
                            position += 2;
                            auto low = parseHex4();
                            if (! low.has_value())
                                return std::nullopt;

                            if (*low >= 0xdc00 && *low <= 0xdfff)
                                codePoint = 0x10000 + ((*unit - 0xd800) << 10) + (*low - 0xdc00);
                            else
                                position = afterHigh; // not a pair: the next escape stands alone
                        }
                    }
                    else if (codePoint >= 0xdc00 && codePoint <= 0xdfff)
                    {
                        codePoint = lone;
                    }

                    if (codePoint == 0 || codePoint == refused)
                        return std::nullopt;

                    appendUtf8 (bytes, codePoint);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }

        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    static bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    // Follows the JSON number grammar: an optional minus, either a single 0 or digits, an optional
    // fraction with at least one digit, and an optional exponent. "01" parses as 0, and the
    // leftover '1' then refuses the document in the caller.
    std::optional<Parsed> parseNumber()
    {
        const auto* const start = position;

        // A leading '+' is not consumed, so "+1" is refused below.
        if (peek() == '-')
            ++position;

        const auto* const integerStart = position;

        if (peek() == '0')
            ++position;
        else if (isDigit (peek()))
            while (isDigit (peek()))
                ++position;
        else
            return std::nullopt;

        const auto* const integerEnd = position;
        bool integral = true;

        if (peek() == '.')
        {
            integral = false;
            ++position;
            if (! isDigit (peek()))
                return std::nullopt;
            while (isDigit (peek()))
                ++position;
        }

        const auto* const fractionEnd = position;
        long long exponent = 0;

        if (peek() == 'e' || peek() == 'E')
        {
            integral = false;
            ++position;
            bool negativeExponent = false;
            if (peek() == '+' || peek() == '-')
                negativeExponent = *position++ == '-';
            if (! isDigit (peek()))
                return std::nullopt;
            while (isDigit (peek()))
            {
                // Saturate: only the sign and the rough size matter past this point.
                if (exponent < 1000000)
                    exponent = exponent * 10 + (*position - '0');
                ++position;
            }
            if (negativeExponent)
                exponent = -exponent;
        }

        // Integral text is tried as int64 first. 3000000000 becomes int64, while
        // 99999999999999999999 overflows from_chars and falls through to become the double 1e20.
        if (integral)
        {
            int64_t whole = 0;
            const auto result = std::from_chars (start, position, whole);

            // The ptr check makes sure from_chars consumed exactly the scanned text.
            if (result.ec == std::errc() && result.ptr == position)
            {
                if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())
                    return Parsed { juce::var ((int) whole) };
                return Parsed { juce::var ((juce::int64) whole) };
            }
        }

        // The scan starts at the minus sign, which from_chars accepts; the exponent is read in
        // from_chars' general format.
        double number = 0.0;
        const auto result = std::from_chars (start, position, number);

        if (result.ec == std::errc() && result.ptr == position && std::isfinite (number))
            return Parsed { juce::var (number) };

        // Only an out-of-range error goes on to the size check; any other failure refuses the
        // document.
        if (result.ec != std::errc::result_out_of_range)
            return std::nullopt;

        // Out of range: find whether it was too large (a missing value) or too small (zero).
        long long leadingDigitExponent = -1;
        long long digitIndex = 0;
        bool seenNonZero = false;

        // This finds the decimal exponent of the first non-zero digit, skipping the point. For
        // "0.00012", four zeros come before the '1', so it gets 1 - 1 - 4 = -4, matching 1.2e-4.
        for (const auto* p = integerStart; p < fractionEnd; ++p)
        {
            if (*p == '.')
                continue;
            if (*p != '0')
            {
                seenNonZero = true;
                leadingDigitExponent = (long long) (integerEnd - integerStart) - 1 - digitIndex;
                break;
            }
            ++digitIndex;
        }

        const bool negative = *start == '-';

        // A negative total exponent means the value underflowed. "0.00012e-400" gives -404 and
        // becomes zero, keeping the minus sign when the text had one; "1e400" gives +400 and is
        // too large.
        if (! seenNonZero || leadingDigitExponent + exponent < 0)
            return Parsed { juce::var (negative ? -0.0 : 0.0) };

        if (rules.tooLargeNumberIsMissing)
            return Parsed { juce::var(), true };

        return Parsed { juce::var ((negative ? -1.0 : 1.0) * std::numeric_limits<double>::infinity()) };
    }
};

void writeString (juce::MemoryOutputStream& out, const juce::String& text)
{
    out << '"';

    const auto* bytes = text.toRawUTF8();

    for (; *bytes != 0; ++bytes)
    {
        const auto c = (unsigned char) *bytes;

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
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out.writeByte ((char) c);
                break;
        }
    }

    out << '"';
}

// When shortestFloatDigits is set and the double is exactly a float, the float's shortest text is
// used if it reads back to that float. A widened 0.1f becomes "0.1" instead of
// "0.10000000149011612".
juce::String formatDouble (double value, bool shortestFloatDigits)
{
    char buffer[64];
    std::to_chars_result result {};
    bool written = false;

    // Floats widened to doubles: their shortest float text ("0.1", not "0.100000001490116")
    // reads back to the same float and to a double that narrows to it.
    const auto narrowed = (float) value;
    if (shortestFloatDigits && (double) narrowed == value)
    {
        result = std::to_chars (buffer, buffer + sizeof (buffer), narrowed);
        double readBack = 0.0;
        written = result.ec == std::errc()
                  && std::from_chars (buffer, result.ptr, readBack).ec == std::errc()
                  && (float) readBack == narrowed;
    }

    // This is the fallback: the shortest text that reads back to the same double.
    if (! written)
        result = std::to_chars (buffer, buffer + sizeof (buffer), value);

    juce::String text (buffer, (size_t) (result.ptr - buffer));

    // A result such as "3" becomes "3.0", so it reads back as a double and not an int; "1e+20"
    // already has an 'e' and is left alone.
    if (! text.containsAnyOf (".eE"))
        text << ".0";

    return text;
}

// Strings and bools are tested before the numeric types. Any var that matches no branch, such as
// void, is written as null.
void write (juce::MemoryOutputStream& out, const juce::var& value, const WriteStyle& style)
{
    if (value.isString())
    {
        writeString (out, value.toString());
    }
    else if (value.isBool())
    {
        out << ((bool) value ? "true" : "false");
    }
    else if (value.isInt())
    {
        out << juce::String ((int) value);
    }
    else if (value.isInt64())
    {
        out << juce::String ((juce::int64) value);
    }
    else if (value.isDouble())
    {
        const auto number = (double) value;
        if (std::isfinite (number))
            out << formatDouble (number, style.shortestFloatDigits);
        else
            out << "null";
    }
    else if (const auto* array = value.getArray())
    {
        out << '[';
        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out << (style.spaced ? ", " : ",");
            write (out, array->getReference (i), style);
        }
        out << ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out << '{';
        // Properties are written in their stored order, which for parsed objects is the order of
        // first appearance.
        const auto& properties = object->getProperties();
        for (int i = 0; i < properties.size(); ++i)
        {
            if (i > 0)
                out << (style.spaced ? ", " : ",");
            writeString (out, properties.getName (i).toString());
            out << (style.spaced ? ": " : ":");
            write (out, properties.getValueAt (i), style);
        }
        out << '}';
    }
    else
    {
        out << "null";
    }
}
} // namespace

bool isValidUtf8 (const char* data, size_t size) noexcept
{
    return data != nullptr && isValidUtf8Bytes (reinterpret_cast<const unsigned char*> (data), size);
}

std::optional<juce::var> parse (const char* utf8, size_t numBytes, const ReadRules& rules)
{
    // The size limit is tested before the byte-order mark is dropped, so the mark counts toward
    // maximumBytes.
    if (utf8 == nullptr || numBytes > rules.maximumBytes)
        return std::nullopt;

    if (rules.skipByteOrderMark && numBytes >= 3
        && (unsigned char) utf8[0] == 0xef && (unsigned char) utf8[1] == 0xbb && (unsigned char) utf8[2] == 0xbf)
    {
        utf8 += 3;
        numBytes -= 3;
    }

    // Checking the whole text here lets parseString() copy unescaped bytes without checking them
    // again.
    if (! isValidUtf8 (utf8, numBytes))
        return std::nullopt;

    return Parser (utf8, utf8 + numBytes, rules).parseDocument();
}

std::optional<juce::var> parse (const juce::String& text, const ReadRules& rules)
{
    // This passes the UTF-8 byte count and not the character count, which differ for non-ASCII
    // text.
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), rules);
}

juce::String toSingleLine (const juce::var& value, const WriteStyle& style)
{
    juce::MemoryOutputStream out;
    write (out, value, style);
    return out.toUTF8();
}

bool isInteger (const juce::var& value) noexcept
{
    return value.isInt() || value.isInt64();
}

juce::int64 integerOr (const juce::var& value, juce::int64 fallback) noexcept
{
    // A double that holds a whole number still returns the fallback.
    return isInteger (value) ? static_cast<juce::int64> (value) : fallback;
}

juce::String textOf (const juce::var& value)
{
    if (value.isString())
        return value.toString();

    // Void and undefined vars become the empty text; any other non-string goes through
    // toSingleLine() in the default unspaced style.
    if (value.isVoid() || value.isUndefined())
        return {};

    return toSingleLine (value);
}
} // namespace vornel::json
