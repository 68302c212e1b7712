#include "platform/BoundedValueTree.h"

#include "platform/OutsideText.h"

namespace tavrel::valuetree
{
namespace
{
// The framework's markers of a var's kind in its binary form.
enum Marker
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
};

// Reads as the framework's streams read, but fails wherever they would read
// past the end (where the framework would make up zeros).
struct Walk
{
    const unsigned char* p;
    std::size_t size, at = 0;
    int maxDepth;

    std::size_t left() const { return size - at; }

    bool skip(std::size_t n)
    {
        if (n > left())
            return false;
        at += n;
        return true;
    }

    // A zero-ended string, its text checked (empty is allowed; the caller
    // decides what an empty one means).
    bool string(bool& empty)
    {
        const auto length = text::lengthBeforeZero(p + at, left());
        if (length == left() || !text::isWellFormedUtf8(p + at, length))
            return false;
        empty = length == 0;
        at += length + 1;
        return true;
    }

    // InputStream::readCompressedInt.
    bool compressedInt(int& value)
    {
        if (left() < 1)
            return false;
        const auto sizeByte = p[at++];
        value = 0;
        if (sizeByte == 0)
            return true;
        const int bytes = sizeByte & 0x7f;
        if (bytes > 4 || (std::size_t) bytes > left())
            return false;
        std::uint32_t u = 0;
        for (int i = 0; i < bytes; ++i)
            u |= (std::uint32_t) p[at + (std::size_t) i] << (8 * i);
        at += (std::size_t) bytes;
        value = (sizeByte & 0x80) != 0 ? -(int) u : (int) u;
        return true;
    }

    // var::readFromStream.
    bool var(int depth)
    {
        int numBytes = 0;
        if (!compressedInt(numBytes))
            return false;
        if (numBytes <= 0)
            return true;
        if (left() < 1)
            return false;
        const auto marker = p[at++];
        const auto payload = (std::size_t) numBytes - 1;
        switch (marker)
        {
            case markerInt: return skip(4);
            case markerInt64:
            case markerDouble: return skip(8);
            case markerBoolTrue:
            case markerBoolFalse: return true;
            case markerString:
            {
                // The text, then the zero that ends it, as the writer puts them.
                if (payload < 1 || payload > left() || p[at + payload - 1] != 0
                    || !text::isWellFormedUtf8(p + at, payload - 1))
                    return false;
                at += payload;
                return true;
            }
            case markerArray:
            {
                int count = 0;
                if (depth >= maxDepth || !compressedInt(count) || count < 0 || (std::size_t) count > left())
                    return false;
                for (int i = 0; i < count; ++i)
                    if (!var(depth + 1))
                        return false;
                return true;
            }
            case markerBinary:
            default: return skip(payload);
        }
    }

    // ValueTree::readFromStream; `valid` tells whether a tree (a non-empty
    // type) was read, which decides whether the parent reads on.
    bool tree(int depth, bool& valid)
    {
        bool empty = true;
        if (depth > maxDepth || !string(empty))
            return false;
        valid = !empty;
        if (empty)
            return true;
        int properties = 0;
        if (!compressedInt(properties))
            return false;
        if (properties < 0)
            return true; // the framework stops reading this tree here
        if ((std::size_t) properties > left())
            return false;
        for (int i = 0; i < properties; ++i)
        {
            bool unnamed = true;
            if (!string(unnamed))
                return false;
            if (!unnamed && !var(depth))
                return false;
        }
        int children = 0;
        if (!compressedInt(children) || (std::size_t) juce::jmax(0, children) > left())
            return false;
        for (int i = 0; i < children; ++i)
        {
            bool childValid = false;
            if (!tree(depth + 1, childValid))
                return false;
            if (!childValid)
                return true;
        }
        return true;
    }
};
} // namespace

bool isWellFormed(const void* data, std::size_t size, int maxDepth)
{
    if (data == nullptr || size == 0)
        return false;
    Walk walk { static_cast<const unsigned char*>(data), size, 0, maxDepth };
    bool valid = false;
    return walk.tree(1, valid) && valid;
}

juce::ValueTree read(const void* data, std::size_t size, int maxDepth)
{
    if (!isWellFormed(data, size, maxDepth))
        return {};
    return juce::ValueTree::readFromData(data, size);
}
} // namespace tavrel::valuetree
