#pragma once

#include "engine/ChannelCount.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

class ChannelRenderer;

// Takes the render loop's plug-in output invalid flags (a hosted instrument or
// insert returned non-finite samples, which the render loop replaced by silence)
// and reports the plug-in: one log line and one callback per run of bad blocks of
// a channel, so a plug-in that keeps failing does not flood the log.
// Thread contract: message thread only (its timer, its poll and the lookups it
// calls); the flags it takes are atomics the audio thread sets.
class PluginOutputReporter : private juce::Timer
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;
    static constexpr int kPollMs = 250;

    // What the reporter asks its engine, on the message thread.
    struct Lookups
    {
        std::function<ChannelRenderer*()> renderer;              // the installed channel renderer
        std::function<juce::String(int slot)> insertName;        // insert slot 0..57's plug-in identifier
        std::function<juce::String(int channel)> instrumentName; // channel 0..13's hosted instrument name
    };

    explicit PluginOutputReporter(Lookups engineLookups) : lookups(std::move(engineLookups)) {}
    ~PluginOutputReporter() override { stopTimer(); }

    // Polls every kPollMs while a message loop runs.
    void start() { startTimer(kPollMs); }
    void stop() { stopTimer(); }

    // Takes every channel's flag now; returns the mask of channels newly reported.
    std::uint32_t poll();
    // Blocks reported invalid for a channel since the engine was built.
    std::uint32_t invalidBlocks(int channel) const noexcept;

    // Called for each newly reported plug-in with its channel and name (may be empty).
    std::function<void(int channel, const juce::String& pluginName)> onInvalidOutput;

private:
    void timerCallback() override { poll(); }
    void report(const juce::String& where, int channel, const juce::String& pluginName);

    Lookups lookups;
    std::array<bool, kChannels> inBadRun {};
    std::array<std::atomic<std::uint32_t>, kChannels> counts {};
};
