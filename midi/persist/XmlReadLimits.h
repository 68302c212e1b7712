#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The bounds of one strict XML read: a file or text larger, deeper or wider
// than these is refused before (or right after) parsing, so a damaged or
// hostile file can never make the program build an unbounded tree.
// Plain value type, any thread.
struct XmlReadLimits
{
    juce::int64 maxBytes = 0;             // whole file or text, in bytes
    std::uint32_t maxDepth = 0;           // deepest nesting; the root is depth 1
    std::uint32_t maxElements = 0;        // elements in the document
    std::int32_t maxAttributes = 0;       // attributes in the whole document
    std::int32_t maxNameOrValueBytes = 0; // tag name, attribute name or value (UTF-8)
    std::uint64_t maxTextBytes = 0;       // one text node (UTF-8)

    // Map files, their last-good copies and map texts before writing.
    static constexpr XmlReadLimits mapFiles() noexcept { return { 8388608, 32, 16384, 131072, 65536, 8388608 }; }
    // The pair transaction journal (it carries all four files of the pair).
    static constexpr XmlReadLimits pairJournal() noexcept { return { 50331648, 8, 16, 64, 4096, 50331648 }; }
    // An abandoned-transaction marker.
    static constexpr XmlReadLimits abandonedMarker() noexcept { return { 65536, 4, 4, 16, 4096, 4096 }; }
};
