#pragma once

// A stand-in for a sample voice's streaming side, used to drive the streamer in tests
// and benchmarks the way a voice does: the head comes from memory, the rest from the
// slot's windows, with the next block requested ahead of time. A read that finds no
// window counts a miss.
#include "engine/SampleStreamer.h"

namespace tavreltest
{
struct StreamPlayer
{
    SampleStreamer::StreamSlot* slot = nullptr;
    SampleStreamer::Source* source = nullptr;
    std::int64_t headFrames = 0;
    std::int64_t position = 0;
    std::int64_t lastPosted = -1;
    int misses = 0;
    std::int64_t firstMiss = -1;
    double sum = 0.0; // keeps the reads from being optimised away

    void start(SampleStreamer::StreamSlot& s, SampleStreamer::Source& src, std::int64_t head)
    {
        slot = &s;
        source = &src;
        headFrames = head;
        position = 0;
        lastPosted = -1;
        slot->beginSource(source);
    }

    // Requests start at the current position, so consecutive blocks overlap and a
    // window never straddles two buffers; the next request goes out once the frames
    // covered so far are within the lead.
    void prefetch(int frames)
    {
        const auto covered = lastPosted < 0 ? headFrames : lastPosted + SampleStreamer::blockFrames;
        // Half a block of lead (about 0.34 s at 48 kHz) leaves the streamer thread room
        // for a late wake-up on a busy machine.
        const auto lead = std::max<std::int64_t>(slot->margin.load(), SampleStreamer::blockFrames / 2);
        if (covered >= source->length || position + frames + lead <= covered)
            return;
        if (slot->postRequest(position))
            lastPosted = position;
    }

    // Plays one block; true while the source lasts.
    bool play(int frames)
    {
        if (position + frames > source->length)
            return false;
        prefetch(frames);
        if (position + frames > headFrames)
        {
            const int b = slot->acquireWindow(position, frames);
            if (b < 0)
            {
                if (misses++ == 0)
                    firstMiss = position;
                if (slot->postRequest(position))
                    lastPosted = position;
            }
            else
            {
                sum += slot->windowData(b, 0, position)[0] + slot->windowData(b, 1, position)[frames - 1];
            }
        }
        position += frames;
        return true;
    }

    void stop() { slot->reset(); }
};
} // namespace tavreltest
