#pragma once

#include "engine/ChannelCount.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <mutex>

// The MIDI routing of the engine's channels: each channel's MIDI input device,
// MIDI channel filter and key range, and the list of devices whose channel
// overrides the global one.
//
// Thread contract: every write happens on the message thread under the routing
// lock (taken alone, or inside the engine's state lock). The render loop reads
// the MIDI channel and the key range on the audio thread without the lock: each
// of them is one atomic word. The device texts and the user-set flag are read
// only under the lock.
class ChannelRouting
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;

    // One channel's routing.
    struct Routing
    {
        juce::String midiDevice;
        std::atomic<int> midiChannel { 0 };
        bool midiChannelUserSet = false;
        std::atomic<int> noteLow { 0 };
        std::atomic<int> noteHigh { 127 };
    };

    // Channel 0..13's record (index clamped). The const form is the audio
    // thread's read; the other is for writers holding the routing lock.
    const Routing& routing(int channel) const noexcept { return routings[(size_t) juce::jlimit(0, kChannels - 1, channel)]; }
    Routing& routing(int channel) noexcept { return routings[(size_t) juce::jlimit(0, kChannels - 1, channel)]; }
    std::array<Routing, kChannels>& all() noexcept { return routings; }
    const std::array<Routing, kChannels>& all() const noexcept { return routings; }

    // The routing lock, for callers that change several records together.
    std::mutex& lock() const noexcept { return routingLock; }

    // Sets a channel's key range (clamped, noteHigh never below noteLow). Takes the lock.
    void setKeyRange(int channel, int noteLow, int noteHigh);
    // Sets a channel's MIDI channel 0..16 as the user's choice and collects the
    // device overrides again. Takes the lock.
    void setMidiChannel(int channel, int midiChannel);
    // Rebuilds the device override lists from the records (caller holds the lock).
    void collectChannelMidiInputs();
    // The devices that route to a MIDI channel of their own, and those channels
    // (parallel lists). Take the lock.
    juce::StringArray getDeviceOverrideNames() const;
    juce::Array<int> getDeviceOverrideChannels() const;

private:
    mutable std::mutex routingLock;
    std::array<Routing, kChannels> routings;
    juce::StringArray deviceOverrideNames;
    juce::Array<int> deviceOverrideChannels;
};
