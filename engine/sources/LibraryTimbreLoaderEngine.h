#pragma once

#include "engine/ChannelDspBlock.h"
#include "engine/sf2/SoundFontSlots.h"
#include "engine/sources/SoundReloadsEngine.h"
#include "engine/state/HostedPluginLocation.h"
#include "nord/engine/NordLayerFxState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>

class ChannelSourceTable;
class EngineStateKeeper;
class HostedPluginSlots;
class NordEffectsChain;
class SampleStreamer;
class ToneProfileStore;
class VoiceAllocator;
struct ChannelRecord;
struct ChannelRenderState;

// What the library timbre loader (engine/sources/LibraryTimbreLoader) reads and
// changes of the engine when it installs a sample set in a channel: the channel's
// record, render state, strip units and sources, the voices and the streamer, the
// hosted instrument it replaces, the tone profiles, the library pool and the
// engine's locks; and, for the sound reloads it owns, SoundReloadsEngine. The
// engine implements it.
// Thread contract: message thread (the background build never calls it); the
// locks in the engine's documented order.
class LibraryTimbreLoaderEngine : public SoundReloadsEngine
{
public:
    virtual juce::AudioProcessor& audioProcessor() noexcept = 0;
    // Raise and lower the restore counter (tavrel::engine::InternalChangeScope).
    virtual void beginInternalChange() noexcept = 0;
    virtual void endInternalChange() noexcept = 0;

    // Locks and the library pool with its shared flags.
    virtual std::mutex& getStateLock() noexcept = 0;
    virtual std::mutex& getPluginLock() const noexcept = 0;
    virtual juce::ThreadPool& getLibraryPool() noexcept = 0;
    virtual std::shared_ptr<std::atomic<int>> getLibraryLoadsInFlight() const noexcept = 0;
    virtual std::shared_ptr<std::atomic<bool>> getLibraryCancelFlag() const noexcept = 0;

    // Duty records.
    virtual ChannelSourceTable& channelSources() noexcept = 0;
    virtual EngineStateKeeper& getStateKeeper() noexcept = 0;
    virtual ToneProfileStore& getToneProfiles() noexcept = 0;
    virtual HostedPluginSlots& getHostedPluginSlots() noexcept = 0;
    virtual VoiceAllocator& getVoiceAllocator() noexcept = 0;
    virtual SampleStreamer& getSampleStreamer() noexcept = 0;
    virtual tavrelsf2::SoundFontSlots& getSoundFontSlots() noexcept = 0;

    // The channel's record and strip.
    virtual ChannelRecord* getChannel(int channel) noexcept = 0;
    virtual ChannelRenderState& getChannelRenderState(int channel) noexcept = 0;
    virtual ChannelDspBlock& getChannelDsp(int channel) noexcept = 0;
    virtual NordEffectsChain& getChannelEffectsChain(int channel) noexcept = 0;
    // Clears the channel's stage-keyboard effects and what the session kept of
    // them (message thread).
    virtual void clearChannelFxState(int channel) = 0;
    // Gives the channel's effects chain a stage-keyboard effect state and lets the
    // session's copy of it (what a save writes) follow (message thread).
    virtual void setChannelFxState(int channel, const NordLayerFxState& state, int tempo) = 0;
    // The channel stops playing its stage-keyboard layer (any thread).
    virtual void stopNordLayer(int channel) noexcept { juce::ignoreUnused(channel); }
    // Another sound for a channel of the stage-keyboard session ends the session.
    virtual void resetNordSessionForChannel(int channel) = 0;
    virtual void resetChannelNotes(int channel) noexcept = 0;
    virtual void setChannelHoldsSound(int channel, bool holds) noexcept = 0;
    virtual void setChannelEqImmediate(int channel) = 0;
    virtual void applyChannelCategoryProfile(int channel) = 0;
    virtual void applyOrganMidiVolume(int channel) = 0;
    virtual void captureChannelTone(int channel) = 0;
    virtual void forgetChannelRestoreReference(int channel) = 0;

    // The source it replaces.
    virtual void retireSoundFont(std::unique_ptr<tavrelsf2::SoundFontInstance> instance) = 0;
    virtual void retireHostedPlugin(HostedPluginLocation location, int index, juce::AudioPluginInstance* plugin) = 0;
    virtual bool takeInstrumentPrepared(int channel) noexcept = 0;
    virtual bool isInstrumentLoadInFlight(int channel) const noexcept = 0;
    virtual void setInstrumentLoadInFlight(int channel, bool inFlight) noexcept = 0;

protected:
    ~LibraryTimbreLoaderEngine() = default;
};
