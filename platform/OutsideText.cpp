#include "platform/OutsideText.h"

#include "platform/OutsideBytes.h"

#include <climits>
#include <cstring>
#include <string>

namespace tavrel::text
{
namespace
{
using Byte = unsigned char;

bool inRange(Byte b, Byte low, Byte high) noexcept
{
    return b >= low && b <= high;
}

// Length of the well-formed sequence that starts at p (the table of
// well-formed byte sequences in the Unicode standard), or 0.
std::size_t sequenceLength(const Byte* p, std::size_t left) noexcept
{
    const Byte b = p[0];
    if (b >= 0x01 && b <= 0x7F)
        return 1;
    Byte secondLow = 0x80, secondHigh = 0xBF;
    std::size_t length = 0;
    if (inRange(b, 0xC2, 0xDF))
        length = 2;
    else if (b == 0xE0)
        length = 3, secondLow = 0xA0;
    else if (inRange(b, 0xE1, 0xEC) || inRange(b, 0xEE, 0xEF))
        length = 3;
    else if (b == 0xED)
        length = 3, secondHigh = 0x9F; // no surrogates
    else if (b == 0xF0)
        length = 4, secondLow = 0x90;
    else if (inRange(b, 0xF1, 0xF3))
        length = 4;
    else if (b == 0xF4)
        length = 4, secondHigh = 0x8F; // nothing above U+10FFFF
    else
        return 0; // zero, a continuation byte, C0, C1 or F5..FF
    if (left < length || !inRange(p[1], secondLow, secondHigh))
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!inRange(p[i], 0x80, 0xBF))
            return 0;
    return length;
}

juce::String latin1Text(const Byte* p, std::size_t size)
{
    std::string utf8;
    utf8.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i)
    {
        if (p[i] < 0x80)
            utf8 += (char) p[i];
        else
        {
            utf8 += (char) (0xC0 | (p[i] >> 6));
            utf8 += (char) (0x80 | (p[i] & 0x3F));
        }
    }
    return juce::String(juce::CharPointer_UTF8(utf8.data()), juce::CharPointer_UTF8(utf8.data() + utf8.size()));
}

void appendUtf8(std::string& out, juce::uint32 c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
    {
        out += (char) (0xC0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xE0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3F));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
}

// UTF-16 after its byte-order mark, decoded here rather than by the
// framework: its walker takes a lone high surrogate at the end together with
// whatever follows the text. An odd byte count, a lone surrogate or a zero
// character refuse the whole text.
std::optional<juce::String> utf16Text(const Byte* p, std::size_t size, bool bigEndian)
{
    if (size % 2 != 0)
        return std::nullopt;
    const auto unitAt = [p, bigEndian](std::size_t i) -> juce::uint32 {
        return bigEndian ? (juce::uint32) ((p[i] << 8) | p[i + 1]) : (juce::uint32) (p[i] | (p[i + 1] << 8));
    };
    std::string utf8;
    utf8.reserve(size + size / 2);
    for (std::size_t i = 0; i < size; i += 2)
    {
        auto c = unitAt(i);
        if (c == 0 || (c >= 0xDC00 && c <= 0xDFFF))
            return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (i + 4 > size)
                return std::nullopt;
            const auto low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUtf8(utf8, c);
    }
    return fromOutsideBytes(utf8.data(), utf8.size(), utf8.size());
}

// Text files as the framework's own loading reads them: a UTF-8 byte-order
// mark is dropped, and one of UTF-16 says how the rest is encoded.
std::optional<juce::String> withoutByteOrderMark(const juce::MemoryBlock& bytes, std::size_t cap)
{
    const auto* p = static_cast<const Byte*>(bytes.getData());
    const auto size = bytes.getSize();
    if (size >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF)))
    {
        if (size - 2 > cap)
            return std::nullopt;
        return utf16Text(p + 2, size - 2, p[0] == 0xFE);
    }
    std::size_t skip = 0;
    if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        skip = 3;
    return fromOutsideBytes(p + skip, size - skip, cap);
}
} // namespace

std::size_t lengthBeforeZero(const void* bytes, std::size_t size) noexcept
{
    if (bytes == nullptr)
        return 0;
    const auto* zero = std::memchr(bytes, 0, size);
    return zero == nullptr ? size : (std::size_t)(static_cast<const Byte*>(zero) - static_cast<const Byte*>(bytes));
}

bool isWellFormedUtf8(const void* bytes, std::size_t size) noexcept
{
    const auto* p = static_cast<const Byte*>(bytes);
    if (p == nullptr)
        return size == 0;
    for (std::size_t at = 0; at < size;)
    {
        const auto length = sequenceLength(p + at, size - at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::optional<juce::String> fromOutsideBytes(const void* bytes, std::size_t size, std::size_t cap, OtherBytes other)
{
    // The framework's strings count in int.
    if (size > cap || size > (std::size_t) INT_MAX / 2)
        return std::nullopt;
    if (size == 0)
        return juce::String();
    const auto* p = static_cast<const Byte*>(bytes);
    if (p == nullptr)
        return std::nullopt;
    if (isWellFormedUtf8(p, size))
        // Same-encoding copy: the bytes as they are, now known to be valid.
        return juce::String(juce::CharPointer_UTF8(reinterpret_cast<const char*>(p)),
                            juce::CharPointer_UTF8(reinterpret_cast<const char*>(p) + size));
    if (other == OtherBytes::latin1 && std::memchr(p, 0, size) == nullptr)
        return latin1Text(p, size);
    return std::nullopt;
}

std::optional<juce::String> readTextFile(const juce::File& file, std::size_t cap)
{
    juce::MemoryBlock bytes;
    // Three bytes more for a byte-order mark, which is not text.
    if (!outside::readFile(file, (juce::int64) juce::jmin<std::size_t>(cap, INT_MAX) + 3, bytes))
        return std::nullopt;
    return withoutByteOrderMark(bytes, cap);
}

std::optional<juce::String> readTextStream(juce::InputStream& stream, std::size_t cap)
{
    juce::MemoryBlock bytes;
    if (!outside::readStream(stream, (juce::int64) juce::jmin<std::size_t>(cap, INT_MAX) + 3, bytes))
        return std::nullopt;
    return withoutByteOrderMark(bytes, cap);
}
} // namespace tavrel::text
