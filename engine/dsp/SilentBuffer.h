#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Sizes a buffer to `channels` x `samples` of silence without writing it: the
// new storage comes zeroed from calloc, which takes large blocks (from 128 KiB
// on, as the C library starts) straight from the system as pages backed only
// once written, and the buffer knows it is clear, so a later clear() costs
// nothing until something has been written. A buffer that keeps its size is
// cleared the usual way. The engine sizes its channel buffers for the longest
// block and delay it allows: this way a channel that never uses one costs
// little more than its address range.
// Thread contract: the thread that prepares the buffer's owner (it allocates).
inline void prepareSilentBuffer(juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    if (buffer.getNumChannels() == channels && buffer.getNumSamples() == samples)
    {
        buffer.clear();
        return;
    }
    // An empty buffer is marked clear at no cost, and resizing keeps the mark,
    // so the new storage is allocated zeroed and never written here.
    buffer.setSize(0, 0);
    buffer.clear();
    buffer.setSize(channels, samples, false, true, false);
}
