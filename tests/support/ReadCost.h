#pragma once

#include <juce_core/juce_core.h>

namespace tavreltest
{
// What reading costs the process, from the kernel's own counters: bytes that
// read() calls returned (/proc/self/io "rchar", every thread) and the peak of
// resident memory (/proc/self/status "VmHWM"). -1 when the kernel does not say.
juce::int64 bytesReadByProcess();
juce::int64 peakResidentBytes();

// A file of `size` bytes that takes no disk space (a hole): what a huge
// damaged download looks like, made without writing it.
bool makeSparseFile(const juce::File& file, juce::int64 size);
} // namespace tavreltest
