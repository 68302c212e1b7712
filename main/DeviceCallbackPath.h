#pragma once

#include "main/CallbackDurationMeter.h"
#include "main/OutputLimiterBank.h"
#include "main/OutputTestTone.h"
#include "main/StemsPlayer.h"
#include "platform/PluginCallTrace.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tavrelstudio { struct AudioTap; }

// One audio device block of the audio host: withholds the device input
// while input forwarding is off (and counts such blocks), lets the graph
// callback (normally the graph's juce::AudioProcessorPlayer) render, then runs
// the output stages in order: stems and click, test tone, output limiter bank,
// studio audio tap; last it stamps the callback and last-audible times.
// While a block runs it says so (inCallback, since when, and the device
// thread's record of plug-in calls), so a watchdog can tell a callback that
// is stuck inside the program from a device that stopped calling it; the
// graph's part of the block is a plug-in call of its own kind (process), so
// a crash in any plug-in the graph plays is told as one.
// Threads: process() on the audio thread (no lock, no allocation);
// deviceAboutToStart/deviceStopped while the device is not calling back;
// useGraphCallback on the message thread while no device thread is in the
// path (see its note); the atomics may be read anywhere.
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
    // A block is under way, and since when (juce::Time::getMillisecondCounter).
    std::atomic<bool> inCallback { false };
    std::atomic<juce::uint32> callbackStartedMs { 0 };
    // Every block's own duration against the device period, minute by minute.
    CallbackDurationMeter& getDurationMeter() noexcept { return durations; }
    // The record of the thread of the last block (its plug-in calls).
    std::atomic<tavrelplatform::PluginCallRecord*> deviceRecord { nullptr };

    // Renders the graph through another callback from the next block on. Only
    // while no thread can run a block here: before the device starts, or
    // when the only thread inside is parked for good (a given-up plug-in call).
    void useGraphCallback(juce::AudioIODeviceCallback& next) noexcept { graphCallback.store(&next); }
    // Silences the device output buffers of the last block: the driver keeps
    // mixing a stuck client's buffers into its outputs. Only once the thread
    // that got them is parked for good.
    void silenceLastOutputs() noexcept;

    OutputTestTone& getTestTone() noexcept { return testTone; }
    OutputLimiterBank& getLimiterBank() noexcept { return limiterBank; }
    StemsPlayer& getStems() noexcept { return stems; }

private:
    std::atomic<juce::AudioIODeviceCallback*> graphCallback;
    std::shared_ptr<tavrelstudio::AudioTap> tap;
    // The device's output buffers of the block under way (or the last one).
    static constexpr int maxOutputsRemembered = 16;
    std::array<std::atomic<float*>, maxOutputsRemembered> lastOutputs {};
    std::atomic<int> lastOutputSamples { 0 };
    StemsPlayer stems;
    OutputTestTone testTone;
    OutputLimiterBank limiterBank;
    CallbackDurationMeter durations;
    std::atomic<double> deviceRate { 0.0 };
    const double ticksPerSecondOfClock = (double) juce::Time::getHighResolutionTicksPerSecond();
};
