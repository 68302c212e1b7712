#include "midi/persist/StrictXml.h"

#include "midi/persist/DurableFileIo.h"
#include "platform/BoundedXml.h"
#include "platform/OutsideText.h"

#include <cstring>
#include <limits>

namespace
{
using Byte = unsigned char;

bool startsAt(const Byte* p, size_t size, size_t at, const char* token) noexcept
{
    const auto n = std::strlen(token);
    return size - at >= n && std::memcmp(p + at, token, n) == 0;
}

// Index just past the next occurrence of token at or after from, or size + 1
// when there is none.
size_t skipPast(const Byte* p, size_t size, size_t from, const char* token) noexcept
{
    const auto n = std::strlen(token);
    for (size_t i = from; i + n <= size; ++i)
        if (std::memcmp(p + i, token, n) == 0)
            return i + n;
    return size + 1;
}

int digitValue(Byte c, bool hex) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A numeric character reference ("&#65;", "&#x41;") must be complete and name
// a non-zero Unicode scalar value. The framework's parser appends whatever
// number it reads to the text, and a reference to 0 ends the text it is
// scanning early: parsing then never finishes, so a file holding "&#0;"
// would hang the program at start-up.
bool characterReferenceIsValid(const Byte* p, size_t size, size_t at) noexcept
{
    if (size - at < 2 || p[at + 1] != '#')
        return true;
    size_t j = at + 2;
    const bool hex = j < size && (p[j] == 'x' || p[j] == 'X');
    if (hex)
        ++j;
    std::uint32_t value = 0;
    int digits = 0;
    for (; j < size && p[j] != ';'; ++j)
    {
        const int d = digitValue(p[j], hex);
        if (d < 0 || ++digits > 8)
            return false;
        value = value * (hex ? 16u : 10u) + (std::uint32_t) d;
    }
    return j < size && digits > 0 && value != 0 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
}

bool isSpace(Byte c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A processing instruction is accepted only before the root element (the XML
// declaration). The framework's parser never gets past one that is followed
// by text inside an element, and where a damaged file's quotes and comments
// begin is read differently by that parser and by this scan, so after the
// first element "<?" is refused wherever it stands. Our own files hold none.
bool hasInstructionAfterFirstElement(const Byte* p, size_t size) noexcept
{
    size_t i = 0;
    while (i + 1 < size && !(p[i] == '<' && p[i + 1] != '?' && p[i + 1] != '!'))
        ++i;
    for (; i + 1 < size; ++i)
        if (p[i] == '<' && p[i + 1] == '?')
            return true;
    return false;
}

bool markupIsBalanced(const Byte* p, size_t size, const XmlReadLimits& limits) noexcept
{
    if (hasInstructionAfterFirstElement(p, size))
        return false;
    std::uint64_t elements = 0;
    std::int64_t depth = 0;
    size_t i = 0;
    while (i < size)
    {
        if (p[i] != '<')
        {
            if (p[i] == '&' && !characterReferenceIsValid(p, size, i))
                return false;
            ++i;
            continue;
        }
        size_t next = 0;
        if (startsAt(p, size, i, "<!--"))
            next = skipPast(p, size, i + 4, "-->");
        else if (startsAt(p, size, i, "<![CDATA["))
            next = skipPast(p, size, i + 9, "]]>");
        else if (startsAt(p, size, i, "<?"))
            next = skipPast(p, size, i + 2, "?>");
        else if (startsAt(p, size, i, "<!"))
            return false; // document type or entity declaration
        else
        {
            const bool closing = startsAt(p, size, i, "</");
            size_t j = i + (closing ? 2 : 1);
            Byte quote = 0;
            for (; j < size; ++j)
            {
                const Byte c = p[j];
                if (c == '&' && !characterReferenceIsValid(p, size, j))
                    return false;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '<')
                    return false;
                else if (c == '>')
                    break;
            }
            if (j >= size)
                return false;
            if (closing)
            {
                if (--depth < 0)
                    return false;
            }
            else
            {
                size_t k = j;
                while (k > i + 1 && isSpace(p[k - 1]))
                    --k;
                const bool selfClosing = k > i + 1 && p[k - 1] == '/';
                if (++elements > limits.maxElements)
                    return false;
                if (!selfClosing && ++depth > (std::int64_t) limits.maxDepth)
                    return false;
            }
            next = j + 1;
        }
        if (next > size)
            return false;
        i = next;
    }
    return elements > 0 && depth == 0;
}

struct TreeCounters
{
    std::uint64_t elements = 0;
    std::int64_t attributes = 0;
};

bool withinLimits(const juce::XmlElement& e, std::uint32_t depth, TreeCounters& counters, const XmlReadLimits& limits)
{
    if (depth > limits.maxDepth || ++counters.elements > limits.maxElements)
        return false;
    if (e.isTextElement())
        return (std::uint64_t) e.getText().getNumBytesAsUTF8() <= limits.maxTextBytes;
    const auto maxName = (size_t) juce::jmax(0, limits.maxNameOrValueBytes);
    if (e.getTagName().getNumBytesAsUTF8() > maxName)
        return false;
    const int n = e.getNumAttributes();
    counters.attributes += n;
    if (counters.attributes > limits.maxAttributes)
        return false;
    for (int a = 0; a < n; ++a)
        if (e.getAttributeName(a).getNumBytesAsUTF8() > maxName || e.getAttributeValue(a).getNumBytesAsUTF8() > maxName)
            return false;
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (!withinLimits(*child, depth + 1, counters, limits))
            return false;
    return true;
}
} // namespace

bool isWellFormedXmlText(const void* data, size_t size, const XmlReadLimits& limits)
{
    if (size == 0 || limits.maxBytes < 0 || (std::uint64_t) size > (std::uint64_t) limits.maxBytes)
        return false;
    const auto* p = static_cast<const Byte*>(data);
    return tavrel::text::isWellFormedUtf8(p, size) && markupIsBalanced(p, size, limits);
}

bool isWellFormedXmlText(const juce::MemoryBlock& bytes, const XmlReadLimits& limits)
{
    return isWellFormedXmlText(bytes.getData(), bytes.getSize(), limits);
}

bool isXmlTreeWithinLimits(const juce::XmlElement& root, const XmlReadLimits& limits)
{
    TreeCounters counters;
    return withinLimits(root, 1, counters, limits);
}

std::unique_ptr<juce::XmlElement> parseXmlBytesStrict(const juce::MemoryBlock& bytes, const XmlReadLimits& limits)
{
    if (!isWellFormedXmlText(bytes, limits))
        return nullptr;
    // The program-wide check that the parser's recursion stays within the depth.
    tavrel::xml::Bounds bounds;
    bounds.maxDepth = (int) juce::jmin(limits.maxDepth, (std::uint32_t) std::numeric_limits<int>::max());
    bounds.maxBytes = limits.maxBytes;
    const auto text = tavrel::text::fromOutsideBytes(bytes.getData(), bytes.getSize(), bytes.getSize());
    auto root = text ? tavrel::xml::parse(*text, bounds) : nullptr;
    if (root == nullptr || !isXmlTreeWithinLimits(*root, limits))
        return nullptr;
    return root;
}

std::unique_ptr<juce::XmlElement> parseXmlFileStrict(const juce::File& file, const XmlReadLimits& limits)
{
    juce::MemoryBlock bytes;
    if (!readFileExactly(file, bytes, limits.maxBytes))
        return nullptr;
    return parseXmlBytesStrict(bytes, limits);
}

bool isXmlTextWithinLimits(const juce::String& text, const XmlReadLimits& limits)
{
    const auto size = text.getNumBytesAsUTF8();
    if (size == 0 || limits.maxBytes < 0 || (std::uint64_t) size > (std::uint64_t) limits.maxBytes)
        return false;
    return parseXmlBytesStrict(juce::MemoryBlock(text.toRawUTF8(), size), limits) != nullptr;
}
