#pragma once

#include "master/MasterLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The output safety limiters: one MasterLimiter per pair of device output
// channels. Until prepare() succeeds the bank writes silence, so no sound
// leaves the program through an unprepared bank.
// Threads: prepare/release while the device is not calling back (device start
// and stop); process() on the audio thread only, never allocating.
class OutputLimiterBank
{
public:
    OutputLimiterBank() = default;

    // Returns false (and stays not ready) for an invalid rate or more than 256 channels.
    bool prepare(double sampleRate, int bufferSize, int activeOutputChannels);
    void release() noexcept;
    void process(float* const* outputs, int numOutputs, int numSamples) noexcept;

    bool isReady() const noexcept { return ready; }
    int getNumLimiters() const noexcept { return (int) limiters.size(); }
    int getPreparedChannels() const noexcept { return preparedChannels; }
    int getBlockSize() const noexcept { return blockSize; }
    int getLatency() const noexcept { return latency; }
    float getLowestGainDb() const noexcept { return lowestGainDb; }
    std::uint64_t getSanitisedSamples() const noexcept { return sanitisedSamples; }
    std::uint64_t getSurplusChannelCallbacks() const noexcept { return surplusChannelCallbacks.load(); }

private:
    std::vector<std::unique_ptr<MasterLimiter>> limiters;
    juce::AudioBuffer<float> scratch;
    int preparedChannels = 0;
    int blockSize = 64;
    bool ready = false;
    int latency = 0;
    float lowestGainDb = 0.0f;
    std::uint64_t sanitisedSamples = 0;
    std::atomic<std::uint64_t> surplusChannelCallbacks { 0 };
};
