#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TimbresProcessor;

// The engine's hosted VST3 insert slots: asynchronous creation, generation-checked
// commit, removal, retirement and freeing of replaced instances, the quarantine
// test, and the pending identity (identifier and state text) that a slot or a
// channel keeps while its plug-in loads or when it could not be loaded, so that a
// saved state still names it.
//
// Thread contract: message thread for everything, except the creation callback of
// the format manager, which may arrive on any thread and is posted to the message
// thread. Instance pointers change only with processing suspended and the
// framework's processing lock held; the audio thread never frees an instance.
// Lock order: processing lock, then the insert-slot lock or a load guard.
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

    explicit HostedPluginSlots(TimbresProcessor& engine);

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

    // Advances all 72 generations and clears every load-in-flight flag, so that any
    // creation still running is discarded when it completes.
    void discardLoadsInFlight() noexcept;
    // Advances the guard's generation (0..57 slots, 58 + channel instruments).
    std::uint64_t advanceGeneration(int guardIndex);
    std::uint64_t currentGeneration(int guardIndex) const;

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

    TimbresProcessor& engine;
    mutable std::mutex insertSlotLock, channelLock;
    std::array<PendingIdentity, 58> insertPending;
    std::array<PendingIdentity, 14> channelPending;
};
