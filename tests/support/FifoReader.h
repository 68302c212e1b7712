#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>

// Real FIFOs put where a reader expects a file, and a watchdog around the
// reader: a reader that opens a FIFO the plain way waits for a writer for
// ever, and the test must fail rather than hang.
namespace tavreltest
{
// Makes a FIFO at `path` (mkfifo, mode 0600); false when it cannot.
bool makeFifo(const juce::File& path);

// Runs `reader` on a thread of its own. True when it returned within
// `deadline`. When it has not, the FIFOs are opened for writing and closed
// again, over and over, so a reader held in an open or a read of one sees an
// empty stream and comes back; then false. A reader still held after a
// minute more ends the test program.
bool returnsWithin(std::chrono::milliseconds deadline, const juce::Array<juce::File>& fifos,
                   const std::function<void()>& reader);
} // namespace tavreltest
