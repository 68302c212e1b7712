#pragma once

#include "platform/OutsideText.h"

#include <juce_core/juce_core.h>

// The line rules shared by the program memory's text files: read whole, split
// at LF, CR LF or CR, every line trimmed; written as UTF-8 without a byte-order
// mark, lines joined with LF.
//
// Thread contract: pure functions (linesOf reads the file).
namespace nordmemory::detail
{
inline juce::StringArray linesOf(const juce::File& file)
{
    // A list of paths of the memory; a file far larger, or one that is not
    // UTF-8, is not one of ours and reads as no lines.
    constexpr std::size_t largestList = 16 << 20;
    juce::StringArray lines;
    lines.addLines(tavrel::text::readTextFile(file, largestList).value_or(juce::String()));
    for (auto& line : lines)
        line = line.trim();
    return lines;
}

inline juce::String joinLines(const juce::StringArray& lines, bool finalLineFeed)
{
    auto text = lines.joinIntoString("\n");
    if (finalLineFeed)
        text << "\n";
    return text;
}
} // namespace nordmemory::detail
