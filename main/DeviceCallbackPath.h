#pragma once

#include "main/OutputLimiterBank.h"
#include "main/OutputTestTone.h"
#include "main/StemsPlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tavrelstudio { struct AudioTap; }

// One audio device block of the audio host: withholds the device input
// while input forwarding is off (and counts such blocks), lets the graph
// callback (normally the graph's juce::AudioProcessorPlayer) render, then runs
// the output stages in order: stems and click, test tone, output limiter bank,
// studio audio tap; last it stamps the callback and last-audible times.
// Threads: process() on the audio thread (no lock, no allocation);
// deviceAboutToStart/deviceStopped while the device is not calling back;
// the atomics may be read anywhere.
class DeviceCallbackPath
{
public:
    DeviceCallbackPath(juce::AudioIODeviceCallback& graphCallback, std::shared_ptr<tavrelstudio::AudioTap> tap);

    void process(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples,
                 const juce::AudioIODeviceCallbackContext& context) noexcept;
    void deviceAboutToStart(juce::AudioIODevice* device);
    void deviceStopped();

    std::atomic<bool> inputForwarding { false };
    std::atomic<std::uint64_t> blockedInputCallbacks { 0 };
    std::atomic<int> maxBlockedInputChannels { 0 };
    // High-resolution milliseconds; 0 = never.
    std::atomic<double> lastCallbackMs { 0.0 };
    std::atomic<double> lastAudibleMs { 0.0 };

    OutputTestTone& getTestTone() noexcept { return testTone; }
    OutputLimiterBank& getLimiterBank() noexcept { return limiterBank; }
    StemsPlayer& getStems() noexcept { return stems; }

private:
    juce::AudioIODeviceCallback& graphCallback;
    std::shared_ptr<tavrelstudio::AudioTap> tap;
    StemsPlayer stems;
    OutputTestTone testTone;
    OutputLimiterBank limiterBank;
};
