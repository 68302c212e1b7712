/*
 * Turns device callbacks into blocks in a ring that a consumer drains through the fifo. push() has
 * three modes: recording fills blocks and raises the peak, metering alone raises the peak, and
 * with both off it only resets the stream clock. A new generation number marks each restart of
 * that clock, so blocks from different runs can be told apart.
 */
#include "studio/AudioTap.h"

#include <algorithm>
#include <cmath>

namespace tavrelstudio
{
AudioTap::AudioTap() : blocks((size_t) ringSize)
{
    for (auto& b : blocks)
    {
        std::fill(std::begin(b.left), std::end(b.left), 0.0f);
        std::fill(std::begin(b.right), std::end(b.right), 0.0f);
    }
}

void AudioTap::raisePeak(float value) noexcept
{
    float current = peak.load();
    // A failed exchange reloads current, so the loop ends once the stored peak is at least value,
    // even if takePeak() resets it in between.
    while (value > current && !peak.compare_exchange_weak(current, value))
    {
    }
}

void AudioTap::deviceStarting(double newSampleRate) noexcept
{
    sampleRate.store(newSampleRate > 0.0 ? newSampleRate : 48000.0);
    generation.fetch_add(1);
    streamPosition.store(0);
    streamStartMs.store(0.0);
}

void AudioTap::push(const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    if (!recording.load())
    {
        // A start time of 0 means no stream is running, so the next push with recording on begins
        // a new one at position 0.
        streamStartMs.store(0.0);
        streamPosition.store(0);
        if (!metering.load())
            return;
        float largest = 0.0f;
        for (int c = 0; c < std::min(numChannels, 2); ++c)
        {
            const float* ch = channels[c];
            if (ch == nullptr)
                continue;
            for (int i = 0; i < numSamples; ++i)
                if (std::isfinite(ch[i]))
                    largest = std::max(largest, std::abs(ch[i]));
        }
        raisePeak(largest);
        callbackCount.fetch_add(1);
        return;
    }

    callbackCount.fetch_add(1);
    if (streamStartMs.load() == 0.0)
    {
        generation.fetch_add(1);
        streamStartMs.store(juce::Time::getMillisecondCounterHiRes());
        streamPosition.store(0);
    }

    const float* left = channels[0];
    // A mono stream, or one without a second channel pointer, is copied to both sides.
    const float* right = (numChannels >= 2 && channels[1] != nullptr) ? channels[1] : channels[0];
    const double rate = sampleRate.load();
    const double startMs = streamStartMs.load();
    const uint64_t gen = generation.load();

    // A callback longer than a block is split: 5000 frames become 2048, 2048 and 904.
    for (int offset = 0; offset < numSamples; offset += blockFrames)
    {
        const int n = std::min(blockFrames, numSamples - offset);
        const int64_t pos = streamPosition.load();
        int start1, size1, start2, size2;
        fifo.prepareToWrite(1, start1, size1, start2, size2);
        if (size1 + size2 < 1)
        {
            droppedBlocks.fetch_add(1);
            // The position moves on even when the ring is full, so the loss shows as a gap in
            // position and later blocks keep their true time.
            streamPosition.store(pos + n);
            continue;
        }
        Block& b = blocks[(size_t) (size1 > 0 ? start1 : start2)];
        b.numSamples = n;
        b.sampleRate = rate;
        b.position = pos;
        b.generation = gen;
        // Time follows from the frame count, not the clock at each callback, so callback jitter
        // stays out: position 4096 at 48 kHz is 85.3 ms after the start.
        b.startTimeMs = (double) pos * 1000.0 / rate + startMs;
        float largest = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            float l = left != nullptr ? left[offset + i] : 0.0f;
            float r = right != nullptr ? right[offset + i] : 0.0f;
            if (!std::isfinite(l)) l = 0.0f;
            if (!std::isfinite(r)) r = 0.0f;
            b.left[i] = l;
            b.right[i] = r;
            largest = std::max(largest, std::max(std::abs(l), std::abs(r)));
        }
        raisePeak(largest);
        // Publishes the block to the consumer, so all its fields must be written before this.
        fifo.finishedWrite(1);
        streamPosition.store(pos + n);
    }
}

std::shared_ptr<AudioTap> makeAudioTap()
{
    return std::make_shared<AudioTap>();
}
} // namespace tavrelstudio
