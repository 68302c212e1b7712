#pragma once

#include <juce_core/juce_core.h>

// Bytes from outside the running program read with their size checked before
// anything is allocated: a file or stream that holds more than the cap is
// refused after at most cap + 1 bytes, whatever size it claims, so a huge or
// growing file never costs its size in memory.
//
// Threads: pure functions, any thread but the audio thread.
namespace tavrel::outside
{
// The whole file when it is a regular file of at most `cap` bytes (symbolic
// links are followed, as opening a file by name does). False, with `out`
// emptied, for a missing, unreadable or larger file.
bool readFile(const juce::File& file, juce::int64 cap, juce::MemoryBlock& out);
// The stream from its position to its end, at most `cap` bytes.
bool readStream(juce::InputStream& stream, juce::int64 cap, juce::MemoryBlock& out);
} // namespace tavrel::outside
