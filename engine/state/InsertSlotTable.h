#pragma once

#include "engine/ChannelCount.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

// One hosted insert slot: 0 and 1 are the master inserts, then 2 + 4 x channel + k.
//
// Thread contract: the atomics are read on any thread (the render loop reads
// instance, prepared, bypass and route every block); `owned`, `retired` and
// `identifier` change on the message thread only, with processing suspended
// where the instance pointer changes.
struct InsertSlot
{
    std::atomic<juce::AudioPluginInstance*> instance { nullptr };
    std::atomic<bool> prepared { false };
    std::atomic<bool> bypass { false };
    std::atomic<bool> resetRequest { false };
    std::atomic<bool> loadInFlight { false };
    std::atomic<bool> awaitingRestore { false };
    std::atomic<int> route { -1 };
    std::unique_ptr<juce::AudioPluginInstance> owned;
    struct Acquisition
    {
        std::atomic<juce::AudioPluginInstance*> instance { nullptr };
        std::atomic<int> references { 0 };
        std::atomic<bool> inUse { false };
    };
    struct Retired
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        Acquisition* acquisition = nullptr;
        bool wasPrepared = false;
    };
    std::array<Acquisition, 8> acquisitions;
    // The entry readers may pin, and the entry of the current instance.
    std::atomic<Acquisition*> published { nullptr };
    std::atomic<Acquisition*> current { nullptr };
    std::array<Retired, 8> retired;
    juce::String identifier;
};

// The engine's insert slots with their per-slot access: range-checked lookup,
// pinning of the published instance and the retire list of replaced instances.
//
// Thread contract: get, operator[], acquire, release and anyPinned are wait-free
// and run on any thread (the audio thread included). retire, findParameter and
// freeRetiredAtShutdown run on the message thread.
class InsertSlotTable
{
public:
    static constexpr int size = tavrel::engine::kNumInsertSlots;

    static bool isValid(int slot) noexcept { return slot >= 0 && slot < size; }

    // The slot, or null out of range.
    InsertSlot* get(int slot) noexcept { return isValid(slot) ? &slots[(size_t) slot] : nullptr; }
    const InsertSlot* get(int slot) const noexcept { return isValid(slot) ? &slots[(size_t) slot] : nullptr; }
    // Unchecked: `slot` is 0..size - 1.
    InsertSlot& operator[](int slot) noexcept { return slots[(size_t) slot]; }
    const InsertSlot& operator[](int slot) const noexcept { return slots[(size_t) slot]; }

    auto begin() noexcept { return slots.begin(); }
    auto end() noexcept { return slots.end(); }
    auto begin() const noexcept { return slots.begin(); }
    auto end() const noexcept { return slots.end(); }

    // The slot's instance pinned (null when empty or out of range), and its unpin.
    juce::AudioPluginInstance* acquireInsertPlugin(int slot) noexcept;
    void releaseInsertPlugin(int slot, juce::AudioPluginInstance* instance) noexcept;
    // Some reader holds a pin on some slot.
    bool anyPinned() const noexcept;

    // Keeps a replaced instance with its acquisition entry until it can be freed;
    // without an instance the entry is given back at once. False (the instance
    // freed here) when the slot is out of range or its retire list is full.
    bool retirePluginInstance(int slot, std::unique_ptr<juce::AudioPluginInstance> instance,
                              InsertSlot::Acquisition* acquisition, bool wasPrepared);

    // The first parameter of the slot's instance whose name contains `text`
    // (the first parameter for an empty text); null without one.
    juce::AudioProcessorParameter* findHostedPluginParameter(int slot, const juce::String& text) const;

    // Engine teardown: frees every retired instance nobody pins, then the current ones.
    void freeRetiredAtShutdown();

private:
    std::array<InsertSlot, tavrel::engine::kNumInsertSlots> slots;
};
