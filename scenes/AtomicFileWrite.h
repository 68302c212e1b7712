#pragma once

#include <juce_core/juce_core.h>

// Whole-file replacement that a crash at any instant leaves as either the old
// file or the new one: the bytes go to a hidden temporary sibling, are flushed
// to disk, and the sibling is renamed over the target in one step.
// Threads: any thread; no shared state.
namespace sceneio
{
// False when the temporary file cannot be written or the rename fails; the
// target is then unchanged.
bool replaceFileAtomically(const juce::File& target, const void* data, size_t size);
bool replaceFileAtomically(const juce::File& target, const juce::String& text);
// Reads a whole file of at most maxBytes into `out`; false when it is missing,
// larger or unreadable.
bool readWholeFile(const juce::File& file, juce::MemoryBlock& out, juce::int64 maxBytes);
} // namespace sceneio
