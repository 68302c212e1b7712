#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Reading and replacing the map files so that a crash, a power cut or another
// process can never leave the program using half a file:
// - an exact read takes the bytes only when the whole file came in and it did
//   not change while being read (same file, size and modification time before
//   and after, nothing past the end);
// - a durable write goes to a temporary file beside the target, is flushed to
//   the device, and then renamed over the target in one step, with the folder
//   flushed as well, so a reader sees the old file or the new one, never a mix.
// No function here logs; failures are returned. Symbolic links are never
// followed: a link at a map path is treated as unreadable.
// Thread: message thread (the functions keep no state; the fault hook below is
// for tests).

// What classifying one map file found.
enum class MapFileState
{
    absent,    // nothing at the path (or a folder on the path is missing)
    readable,  // a regular file, read completely and identically twice
    unreadable // anything else: a folder, a link, an unreadable or changing file
};

// Reads the whole file into out when it is a regular file of at most limit
// bytes that did not change during the read. On false, out is empty.
bool readFileExactly(const juce::File& file, juce::MemoryBlock& out, juce::int64 limit);

// Two exact reads that agree byte for byte; out receives the bytes only on
// success and is left as it was otherwise.
bool readFileStable(const juce::File& file, juce::MemoryBlock& out, juce::int64 limit);

// Absent, readable (with the bytes in out, at most 8 MiB) or unreadable
// (out emptied).
MapFileState classifyMapFile(const juce::File& file, juce::MemoryBlock& out);

// The byte limit of classifyMapFile.
constexpr juce::int64 kMapFileByteLimit = 8388608;

// Temporary file, flush to the device, atomic rename over target, folder
// flushed. A failure leaves the previous target untouched; a leftover
// temporary file is removed.
bool writeFileDurably(const juce::File& target, const juce::MemoryBlock& bytes);
// The UTF-8 bytes of text, without a terminating zero.
bool writeTextDurably(const juce::File& target, const juce::String& text);
// A durable copy of a regular file (through a temporary file and a rename).
bool copyFileDurably(const juce::File& source, const juce::File& target);
// Flushes the file's data to the device.
bool flushFileToDisk(const juce::File& file);

// Test hook: called after each durable step of a write or copy. Returning false
// stands for the process dying right there: the operation stops at once
// (leaving the temporary file as a crash would) and every later durable
// operation fails without touching the disk, until reset() is called.
class DurableWriteFaults
{
public:
    enum class Step
    {
        temporaryWritten, // the bytes are in the temporary file (not yet flushed)
        temporaryFlushed, // the temporary file is on the device
        targetReplaced,   // the rename over the target happened
        folderFlushed     // the folder holding the target is on the device
    };
    using Hook = std::function<bool(Step, const juce::File& target)>;

    static void setHook(Hook hook);
    // Removes the hook and revives the "process".
    static void reset();
    // True once a hook stopped an operation (until reset).
    static bool processDead();
    // Runs the hook for one step; false when the operation must stop here.
    static bool reach(Step step, const juce::File& target);
};
