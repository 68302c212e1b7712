#include "platform/BoundedXml.h"

#include "platform/OutsideText.h"

#include <cstring>
#include <limits>

namespace
{
using Byte = unsigned char;

bool isSpace(Byte c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The ASCII characters the framework's parser takes into a tag or attribute
// name. Anything beyond ASCII is refused: the parser ends a name at some of
// those characters and then reads the rest of the tag as text.
bool isNameChar(Byte c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

bool isDigit(Byte c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(Byte c) noexcept
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

Byte lower(Byte c) noexcept
{
    return c >= 'A' && c <= 'Z' ? (Byte) (c - 'A' + 'a') : c;
}

// One pass over the text, never backwards; the text ends at `end` or at a zero
// byte, as the parser's strings do.
class Scan
{
public:
    Scan(const Byte* start, const Byte* stop) : p(start), end(stop) {}

    bool run(int maxDepth)
    {
        if (!skipProlog())
            return false;
        int open = 0;
        for (;;)
        {
            // At a '<' inside the root or at the root itself.
            if (startsWith("</"))
            {
                if (open == 0 || !skipPast(2, ">"))
                    return false;
                if (--open == 0)
                    return true;
            }
            else if (open > 0 && startsWith("<!--"))
            {
                if (!skipPast(4, "-->"))
                    return false;
            }
            else if (open > 0 && startsWith("<![CDATA["))
            {
                if (!skipPast(9, "]]>"))
                    return false;
            }
            else
            {
                if (open + 1 > maxDepth)
                    return false;
                bool selfClosing = false;
                if (!readTag(selfClosing))
                    return false;
                if (!selfClosing)
                    ++open;
                else if (open == 0)
                    return true;
            }
            if (!skipText())
                return false;
        }
    }

private:
    bool more() const noexcept { return p < end && *p != 0; }

    bool startsWith(const char* s) const noexcept
    {
        const auto n = std::strlen(s);
        return (size_t) (end - p) >= n && std::memcmp(p, s, n) == 0;
    }

    // Moves past the first `s` found `from` bytes ahead; false when there is none.
    bool skipPast(size_t from, const char* s) noexcept
    {
        const auto n = std::strlen(s);
        for (auto* q = p + from; q + n <= end && *q != 0; ++q)
            if (std::memcmp(q, s, n) == 0)
            {
                p = q + n;
                return true;
            }
        return false;
    }

    // Blank space, comments and processing instructions, then the root's '<'.
    // A document type is refused: its entities could expand into elements.
    bool skipProlog() noexcept
    {
        for (;;)
        {
            while (more() && isSpace(*p))
                ++p;
            if (!more() || *p != '<')
                return false;
            if (startsWith("<!--"))
            {
                if (!skipPast(4, "-->"))
                    return false;
            }
            else if (startsWith("<?"))
            {
                if (!skipPast(2, "?>"))
                    return false;
            }
            else
                return true;
        }
    }

    // "<" name, then attributes name = quoted value, then ">" or "/>".
    bool readTag(bool& selfClosing) noexcept
    {
        ++p;
        if (!more() || !isNameChar(*p))
            return false;
        while (more() && isNameChar(*p))
            ++p;
        for (;;)
        {
            while (more() && isSpace(*p))
                ++p;
            if (!more())
                return false;
            if (*p == '>')
            {
                ++p;
                return true;
            }
            if (*p == '/')
            {
                if (p + 1 >= end || p[1] != '>')
                    return false;
                p += 2;
                selfClosing = true;
                return true;
            }
            if (!isNameChar(*p))
                return false;
            while (more() && isNameChar(*p))
                ++p;
            while (more() && isSpace(*p))
                ++p;
            if (!more() || *p != '=')
                return false;
            ++p;
            while (more() && isSpace(*p))
                ++p;
            if (!more() || (*p != '"' && *p != '\''))
                return false;
            const Byte quote = *p++;
            for (;;)
            {
                if (!more())
                    return false;
                if (*p == quote)
                {
                    ++p;
                    break;
                }
                if (*p == '&')
                {
                    if (!skipReference())
                        return false;
                }
                else
                    ++p;
            }
        }
    }

    // Text up to the next '<'.
    bool skipText() noexcept
    {
        while (more() && *p != '<')
        {
            if (*p == '&')
            {
                if (!skipReference())
                    return false;
            }
            else
                ++p;
        }
        return more();
    }

    // A reference the parser reads exactly as far as this does: one of the
    // five named ones (the parser ignores their case), or "&#" with 1 to 12
    // decimal digits or "&#x" with 1 to 8 hexadecimal digits, then ';'. Any
    // other name would make the parser look for the next ';' anywhere ahead,
    // across quotes and tags.
    bool skipReference() noexcept
    {
        ++p;
        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto n = std::strlen(name);
            size_t i = 0;
            while (i < n && p + i < end && lower(p[i]) == (Byte) name[i])
                ++i;
            if (i == n)
            {
                p += n;
                return true;
            }
        }
        if (!more() || *p != '#')
            return false;
        ++p;
        const bool hex = more() && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;
        int digits = 0;
        while (more() && (hex ? isHexDigit(*p) : isDigit(*p)) && digits < (hex ? 8 : 12))
        {
            ++p;
            ++digits;
        }
        if (digits == 0 || !more() || *p != ';')
            return false;
        ++p;
        return true;
    }

    const Byte* p;
    const Byte* const end;
};
} // namespace

namespace tavrel::xml
{
bool canParse(const char* utf8, std::size_t size, const Bounds& bounds)
{
    if (utf8 == nullptr || size == 0 || bounds.maxBytes < 0 || (juce::uint64) size > (juce::uint64) bounds.maxBytes
        || size > (std::size_t) std::numeric_limits<int>::max())
        return false;
    // The parser steps over a multi-byte character by its first byte alone, so
    // in a broken sequence it would step over markup that this scan reads.
    if (!tavrel::text::isWellFormedUtf8(utf8, size))
        return false;
    const auto* start = reinterpret_cast<const Byte*>(utf8);
    return Scan(start, start + size).run(bounds.maxDepth);
}

bool canParse(const juce::String& text, const Bounds& bounds)
{
    return canParse(text.toRawUTF8(), text.getNumBytesAsUTF8(), bounds);
}

std::unique_ptr<juce::XmlElement> parse(const juce::String& text, const Bounds& bounds)
{
    if (!canParse(text, bounds))
        return nullptr;
    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file, const Bounds& bounds)
{
    if (bounds.maxBytes < 0)
        return nullptr;
    const auto text = tavrel::text::readTextFile(file, (std::size_t) bounds.maxBytes);
    return text ? parse(*text, bounds) : nullptr;
}

std::unique_ptr<juce::XmlElement> parseValue(const juce::PropertySet& settings, juce::StringRef key,
                                             const Bounds& bounds)
{
    return parse(settings.getValue(key), bounds);
}

std::unique_ptr<juce::XmlElement> parseBinaryEnvelope(const void* data, int sizeInBytes, const Bounds& bounds)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != 0x21324356u)
        return nullptr;
    const auto length = (int) juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (length <= 0)
        return nullptr;
    // The text ends at its length or at a zero byte, as the framework reads it;
    // a text over the bounds is refused before it is decoded.
    const auto* start = static_cast<const char*>(data) + 8;
    const auto size = tavrel::text::lengthBeforeZero(start, (std::size_t) juce::jmin(sizeInBytes - 8, length));
    if (bounds.maxBytes < 0 || (juce::int64) size > bounds.maxBytes)
        return nullptr;
    const auto text = tavrel::text::fromOutsideBytes(start, size, (std::size_t) bounds.maxBytes);
    return text ? parse(*text, bounds) : nullptr;
}
} // namespace tavrel::xml
