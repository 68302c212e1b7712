#pragma once

#include "engine/ChannelDspBlock.h"
#include "engine/ClearChannelOptions.h"
#include "engine/EngineParameters.h"
#include "engine/state/HostedPluginLocation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class ChannelRenderer;
class ChannelStripBank;
class EngineStateKeeper;
struct ChannelRecord;
struct ChannelRenderState;

// What the hosted plug-in slots (engine/state/HostedPluginSlots) read and change of
// the rest of the engine: the host links (format manager, known-plug-in list,
// quarantine list, busy count, slot-table generation), the engine's rate, block
// size and locks, the channel's record, render state and strip that a hosted
// instrument joins or leaves, the channel's sources and restore reference, the
// removal callbacks and the hosted reverb link. The engine implements it.
// Thread contract: message thread, except the accessors the slots' own "any
// thread" functions use (getHostBusyCount); the locks in the engine's documented
// order.
class HostedPluginSlotsEngine
{
public:
    virtual juce::AudioProcessor& audioProcessor() noexcept = 0;
    // Tells the engine's change listeners that something changed.
    virtual void broadcastChange() = 0;
    // Raise and lower the restore counter (tavrel::engine::InternalChangeScope).
    virtual void beginInternalChange() noexcept = 0;
    virtual void endInternalChange() noexcept = 0;

    // Host links and the engine's preparation.
    virtual juce::AudioPluginFormatManager* getPluginFormatManager() const noexcept = 0;
    virtual juce::KnownPluginList* getKnownPluginList() const noexcept = 0;
    virtual juce::StringArray* getQuarantineMigrationList() const noexcept = 0;
    virtual std::atomic<std::uint32_t>* getHostBusyCount() const noexcept = 0;
    virtual std::atomic<std::uint64_t>* getSlotTableGeneration() const noexcept = 0;
    virtual bool isPrepared() const noexcept = 0;
    virtual double getEngineSampleRate() const noexcept = 0;
    virtual int getEngineBlockSize() const noexcept = 0;

    // Locks.
    virtual std::mutex& getSoundLock() const noexcept = 0;
    virtual std::mutex& getPluginLock() const noexcept = 0;

    // The channel a hosted instrument joins or leaves.
    virtual ChannelRecord* getChannel(int channel) noexcept = 0;
    virtual ChannelRenderer* getChannelRenderer() const noexcept = 0;
    virtual ChannelRenderState& getChannelRenderState(int channel) noexcept = 0;
    virtual ChannelStripBank& getChannelStripBank() noexcept = 0;
    virtual ChannelDspBlock& getChannelDsp(int channel) noexcept = 0;
    virtual const tavrel::engine::ChannelParameters& channelParameters(int channel) const noexcept = 0;
    virtual EngineStateKeeper& getStateKeeper() noexcept = 0;
    virtual void clearChannel(int channel, ClearChannelOptions options = {}) = 0;
    // Ends the stage-keyboard session when the channel belongs to it (its sound is replaced).
    virtual void resetNordSessionForChannel(int channel) = 0;
    virtual void resetChannelNotes(int channel) noexcept = 0;
    virtual void setChannelHoldsSound(int channel, bool holds) noexcept = 0;
    virtual void captureChannelTone(int channel) = 0;
    virtual bool applyStoredToneProfile(int channel, const juce::String& timbre, const juce::String& lib, int minimumRevision) = 0;
    virtual void applyChannelCategoryProfile(int channel) = 0;
    virtual void setChannelEqImmediate(int channel) = 0;

    // The channel's sources and restore reference (the caller holds the sound lock
    // for the restore-reference calls, as on the engine).
    virtual void nameInstrumentInRestoreReference(int channel, const juce::String& id, const juce::String* stateText) = 0;
    virtual bool isChannelRestoreInForce(int channel) const noexcept = 0;
    virtual void setChannelRestoreInForce(int channel, bool inForce) noexcept = 0;
    virtual void forgetChannelRestoreReference(int channel) = 0;
    virtual void adoptInstrumentSource(int channel, bool organ) = 0;
    virtual void dropInstrumentSourceFlags(int channel) noexcept = 0;
    virtual bool hasNonPluginSource(int channel) const noexcept = 0;
    // Whether a key struck on the channel now starts a sound of it (a sample set,
    // a hosted instrument, an organ, a SoundFont bank or a stage-keyboard layer).
    // A new sound handed to a channel that played none starts the keys held
    // meanwhile; one that replaces a playing sound ends them with it. Message thread.
    virtual bool channelPlaysKeys(int channel) const = 0;

    // Removal callbacks and the hosted reverb link.
    virtual void notifyInsertRemoval(int slot, juce::AudioPluginInstance* instance) = 0;
    virtual void retireHostedPlugin(HostedPluginLocation location, int index, juce::AudioPluginInstance* plugin) = 0;
    virtual void findBigSkyInsertSlot(int changedSlot) = 0;
    virtual void notifyReverbSlotChanged(int slot) = 0;

protected:
    ~HostedPluginSlotsEngine() = default;
};
