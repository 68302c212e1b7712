#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavrelstudio
{
// A copy of an audio stream cut into time-stamped blocks for the recorder.
// One producer (an audio device thread calls push/deviceStarting) and one
// consumer at a time (recorder thread or the panel's timer) reading blocks
// through the fifo. The producer never locks and never allocates: the 128
// blocks are allocated when the tap is made.
struct AudioTap
{
    static constexpr int blockFrames = 2048;
    static constexpr int ringSize = 128;

    struct Block
    {
        float left[blockFrames];
        float right[blockFrames];
        int32_t numSamples = 0;
        double sampleRate = 48000.0;
        double startTimeMs = 0.0;
        int64_t position = 0;
        uint64_t generation = 0;
    };

    AudioTap();

    // Audio thread: one call per device callback.
    void push(const float* const* channels, int numChannels, int numSamples) noexcept;
    // Device start (called while the device is not calling back).
    void deviceStarting(double newSampleRate) noexcept;

    // Consumer helper: takes and resets the peak.
    float takePeak() noexcept { return peak.exchange(0.0f); }

    std::atomic<bool> recording { false };
    std::atomic<bool> metering { false };
    std::atomic<int64_t> callbackCount { 0 };
    std::atomic<float> peak { 0.0f };
    std::atomic<int64_t> droppedBlocks { 0 };
    juce::AbstractFifo fifo { ringSize };
    std::vector<Block> blocks;

    // Producer-side stream clock. Atomics so a consumer may read them safely.
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<double> streamStartMs { 0.0 };
    std::atomic<int64_t> streamPosition { 0 };
    std::atomic<uint64_t> generation { 0 };

private:
    void raisePeak(float value) noexcept;
};

std::shared_ptr<AudioTap> makeAudioTap();
} // namespace tavrelstudio
