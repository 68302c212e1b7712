#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

// A value tree saved in the framework's binary form, read back from bytes
// that came from outside (a host's saved state, a session file). The
// framework's reader trusts every count it reads: a child count of two
// thousand million is allocated at once, an array count loops that often,
// nesting recurses without limit and strings are taken without a UTF-8
// check. Here a linear walk that reads the bytes exactly as the framework
// does proves them first: every count within the bytes that remain, every
// read within the data, every string through the text door, the nesting
// bounded; only then does the framework read them.
//
// Threads: pure functions, any thread but the audio thread.
namespace tavrel::valuetree
{
constexpr int kDeepestNesting = 32;

// Whether the bytes read as one value tree within the bounds.
bool isWellFormed(const void* data, std::size_t size, int maxDepth = kDeepestNesting);

// The tree, or an invalid one when the bytes are not well formed.
juce::ValueTree read(const void* data, std::size_t size, int maxDepth = kDeepestNesting);
} // namespace tavrel::valuetree
