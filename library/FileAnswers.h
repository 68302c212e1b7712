#pragma once

#include <juce_core/juce_core.h>

// Whether a file the player's state or choice names answers at all, asked
// before a reader that must run on the message thread opens it: a file behind
// a share that stopped answering (or held for good) is found out on a thread
// of its own, so the caller decides without waiting on it for ever.
//
// Thread contract: any thread but the audio thread.
namespace fileanswers
{
// Reads the file from its start through the checked door, at most `limit`
// bytes, and drops the bytes. False when it is not a readable regular file or
// a read failed (the reader that follows says why in its own words).
bool readThrough(const juce::File& file, juce::int64 limit);

// How long a restore waits for a saved file's first bytes before it goes on
// without the file.
constexpr int restoreWaitMs = 1500;
// Whether the file's first bytes came within restoreWaitMs. One reading per
// file at a time, shared by every restore: a file still held answers false at
// once, and its late answer is kept for the next restore that names it.
bool answersForRestore(const juce::File& file);
} // namespace fileanswers
