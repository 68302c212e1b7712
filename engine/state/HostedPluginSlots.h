#pragma once

#include "engine/ChannelCount.h"
#include "engine/state/DeferredSlotCompletions.h"
#include "engine/state/HostedPluginSlotsEngine.h"
#include "engine/state/InsertSlotTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// The engine's hosted VST3 plug-in places (the insert slots and one instrument per
// channel) and their data: the insert-slot table, one load guard per place, the
// deferred load completions, the channel instruments' prepared, reset and
// load-in-flight flags and the master slot that stands in for the reverb. It does
// the asynchronous creation, generation-checked commit, removal, retirement and
// freeing of replaced instances, the quarantine test, and keeps the pending
// identity (identifier and state text) that a slot or a channel keeps while its
// plug-in loads or when it could not be loaded, so that a saved state still names it.
//
// Thread contract: message thread for everything, except the creation callback of
// the format manager, which may arrive on any thread and is posted to the message
// thread, and the accessors marked "any thread". Instance pointers change only with
// processing suspended and the framework's processing lock held; the audio thread
// never frees an instance and takes none of these locks.
// Lock order: processing suspension, processing lock, the engine's plug-in lock,
// the engine's sound lock, then the insert-slot lock, the channel lock or a load
// guard (each taken alone).
class HostedPluginSlots
{
public:
    using Completion = std::function<void(bool ok, const juce::String& error)>;

    struct PendingIdentity
    {
        juce::String id;        // the description's identifier string
        juce::String stateText; // base64 of the state block
        bool hasDescription = false;
        juce::PluginDescription description;
        bool pending = false;
    };

    explicit HostedPluginSlots(HostedPluginSlotsEngine& engine);

    // The insert slots (any thread for the slots' atomics, see InsertSlotTable).
    InsertSlotTable& insertSlots() noexcept { return table; }
    const InsertSlotTable& insertSlots() const noexcept { return table; }

    // Places a plug-in instance in an insert slot at once (suspends processing).
    void setInsertPlugin(int slot, std::unique_ptr<juce::AudioPluginInstance> instance);
    // Sets an insert slot's route (1 send, -1 unset, anything else 0) and re-decides
    // the hosted reverb when it changed.
    void setInsertSlotState(int slot, int route);
    // Prepares every hosted instance at the engine's rate and block size (a failing
    // one stays unprepared, so it is bypassed), and releases them again.
    void prepareAll(double sampleRate, int blockSize);
    void releaseAll();
    // Any thread, wait-free: no pin held and the host has no operation in flight.
    bool areHostedPluginsIdle() const noexcept;

    // Starts the creation of an insert plug-in; false (completion dropped) when the
    // slot is out of range, no format manager is linked or the plug-in is blocked.
    bool loadInsertPluginAsync(int slot, const juce::PluginDescription& description, const juce::MemoryBlock& state,
                               Completion completion, bool fromRestore);
    // Removes the slot's plug-in at once; any load in flight is discarded.
    void clearInsertSlot(int slot);
    // Removes it only while `generation` is still the slot's newest load; the slot
    // then waits for a restore. False when the generation moved on.
    bool clearInsertSlotIfCurrent(int slot, std::uint64_t generation);
    // The same for a channel instrument; a user load applies no saved state.
    bool loadInstrumentPluginAsync(int channel, const juce::PluginDescription& description, bool userLoad,
                                   const juce::MemoryBlock& state, Completion completion);
    void clearChannelInstrumentPlugin(int channel);
    // Removes the instrument only while `generation` is the channel's newest load,
    // keeping the channel's restore reference in force.
    bool clearChannelInstrumentIfCurrent(int channel, std::uint64_t generation);
    // Frees retired instances nobody uses while the host has no operation in flight.
    void releaseRetiredPlugins();
    // On the known-plug-in list's blacklist or in the quarantine migration list.
    bool isPluginBlocked(const juce::PluginDescription& description) const;

    PendingIdentity getInsertPending(int slot) const;
    void setInsertPending(int slot, PendingIdentity identity);
    void clearInsertPending(int slot);
    PendingIdentity getChannelPending(int channel) const;
    void setChannelPending(int channel, PendingIdentity identity);
    void clearChannelPending(int channel);

    // Advances every guard's generation and clears every load-in-flight flag, so that any
    // creation still running is discarded when it completes.
    void discardLoadsInFlight() noexcept;
    // Advances the guard's generation (0..57 slots, 58 + channel instruments).
    std::uint64_t advanceGeneration(int guardIndex);
    std::uint64_t currentGeneration(int guardIndex) const;

    // Advances every guard's generation, so every creation in flight is discarded.
    void advanceAllGenerations() noexcept;

    // Deferred load completions (message thread).
    DeferredSlotCompletions& deferredCompletions() noexcept { return completions; }

    // Channel instruments, `channel` 0..13 (unchecked). The prepared flag is read
    // and written under the engine's plug-in lock (the setter returns the old
    // value); the load-in-flight flag is written under the engine's sound lock and
    // read anywhere; the reset requests are set anywhere and taken on the message
    // thread.
    bool setInstrumentPrepared(int channel, bool prepared) noexcept
    {
        return std::exchange(instrumentPrepared[(size_t) channel], prepared);
    }
    bool isInstrumentLoadInFlight(int channel) const noexcept { return instrumentLoadInFlight[(size_t) channel].load(); }
    void setInstrumentLoadInFlight(int channel, bool inFlight) noexcept { instrumentLoadInFlight[(size_t) channel].store(inFlight); }
    std::array<std::atomic<bool>, tavrel::engine::kNumChannels>& instrumentResetRequests() noexcept { return instrumentResetRequest; }

    // Which master slot stands in for the internal reverb (-1 = none). Any thread
    // reads it; the hosted reverb link writes it on the message thread.
    int getHostedReverbSlot() const noexcept { return hostedReverbSlot.load(); }
    void setHostedReverbSlot(int slot) noexcept { hostedReverbSlot.store(slot); }

    static juce::String descriptionIdentifier(const juce::PluginDescription& d) { return d.createIdentifierString(); }

private:
    struct Result;
    void finishInsertPluginLoad(std::shared_ptr<Result> result);
    void failInsertLoad(const Result& result, const juce::String& error);
    void finishInstrumentPluginLoad(std::shared_ptr<Result> result);
    void failInstrumentLoad(const Result& result, const juce::String& error);
    // Whether a created instance may serve as a channel instrument; the error text otherwise.
    static juce::String validateInstrument(const juce::PluginDescription& d, juce::AudioPluginInstance& instance);
    void startCreation(std::shared_ptr<Result> result, bool instrument);
    // Takes the channel's instrument out (suspended, plug-in lock) and frees it.
    void detachInstrument(int channel);
    juce::AudioPluginInstance* currentInstrument(int channel) const;
    // Tells the plug-in callbacks that the channel's instrument is about to go.
    void notifyInstrumentRemoval(int channel, juce::AudioPluginInstance* instance);
    // Takes the slot's instance out (suspended, processing lock) and retires it with
    // its acquisition entry; with a generation, only while it is current.
    bool detachInsert(int slot, const std::uint64_t* generation);

    // Whether the guard's generation is still `generation` (takes the guard).
    bool isCurrent(int guardIndex, std::uint64_t generation) const;

    struct LoadGuard
    {
        mutable std::mutex lock;
        std::uint64_t generation = 0;
    };

    HostedPluginSlotsEngine& engine;
    InsertSlotTable table;
    // Guards 0..57 are the insert slots, 58 + channel the channel instruments.
    std::array<LoadGuard, tavrel::engine::kNumPluginPlaces> loadGuards;
    DeferredSlotCompletions completions;
    std::array<bool, tavrel::engine::kNumChannels> instrumentPrepared {};
    std::array<std::atomic<bool>, tavrel::engine::kNumChannels> instrumentLoadInFlight {};
    std::array<std::atomic<bool>, tavrel::engine::kNumChannels> instrumentResetRequest {};
    std::atomic<int> hostedReverbSlot { -1 };
    mutable std::mutex insertSlotLock, channelLock;
    std::array<PendingIdentity, tavrel::engine::kNumInsertSlots> insertPending;
    std::array<PendingIdentity, tavrel::engine::kNumChannels> channelPending;

    // Creation results and deferred completions reach the slots through this (message thread).
    JUCE_DECLARE_WEAK_REFERENCEABLE(HostedPluginSlots)
};
