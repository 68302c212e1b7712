#pragma once

#include "engine/ChannelRouting.h"
#include "engine/ClearChannelOptions.h"
#include "engine/EngineParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

class ChannelSourceTable;
class EngineStateKeeper;
class HostedPluginSlots;
class KeyboardResponse;
class LibraryTimbreLoader;
class SoundFontChannelLoads;
class NordSessionState;
class TavrelReverb;
class ToneProfileStore;
struct ChannelRecord;
struct InsertSlot;

// What the state writer and reader (engine/state/EngineStateWriter and
// EngineStateReader) read and change of the engine: the duty records (state
// keeper, tone profiles, hosted slots, library loader, channel sources), the
// channels' parameters, routing and sources, the globals and the drawn velocity
// curve, and the engine as an audio processor (processing suspension and the
// processing lock). The engine implements it.
// Thread contract: message thread; the locks in the engine's documented order.
class EngineStateAccess
{
public:
    virtual juce::AudioProcessor& audioProcessor() noexcept = 0;
    // Tells the engine's change listeners that something changed.
    virtual void broadcastChange() = 0;
    // Raise and lower the restore counter (tavrel::engine::InternalChangeScope).
    virtual void beginInternalChange() noexcept = 0;
    virtual void endInternalChange() noexcept = 0;

    // Duty records.
    virtual EngineStateKeeper& getStateKeeper() noexcept = 0;
    virtual ToneProfileStore& getToneProfiles() noexcept = 0;
    virtual HostedPluginSlots& getHostedPluginSlots() noexcept = 0;
    virtual LibraryTimbreLoader& getTimbreLoader() = 0;
    virtual ChannelSourceTable& channelSources() noexcept = 0;
    virtual TavrelReverb& getReverb() noexcept = 0;

    // Parameters, and the keyboard response with its drawn velocity curve and
    // the stored user curve text.
    virtual const tavrel::engine::GlobalParameters& globalParameters() const noexcept = 0;
    virtual const tavrel::engine::ChannelParameters& channelParameters(int channel) const noexcept = 0;
    virtual KeyboardResponse& keyboardResponse() noexcept = 0;

    // Locks.
    virtual std::mutex& getRoutingLock() const noexcept = 0;
    virtual std::mutex& getPluginLock() const noexcept = 0;

    // Channels.
    virtual ChannelRecord* getChannel(int channel) noexcept = 0;
    virtual ChannelRouting::Routing& routing(int channel) noexcept = 0;
    virtual void collectChannelMidiInputs() = 0;
    virtual int getChannelColour(int channel) const noexcept = 0;
    virtual void setChannelColour(int channel, int colour) noexcept = 0;
    virtual bool isChannelOrgan(int channel) const noexcept = 0;
    // The organ branch of a channel's LAYER element (engine/sources/OrganChannelLoader).
    virtual void writeOrganChannelState(int channel, juce::XmlElement& layer) = 0;
    virtual bool restoreOrganChannel(int channel, const juce::XmlElement& layer) = 0;
    // The stage-keyboard file of a channel's LAYER element (engine/sources/NordLayerKeys):
    // reading loads it again; false when it cannot.
    virtual void writeNordLayerKeys(int channel, juce::XmlElement& layer) = 0;
    virtual bool readNordLayerKeys(int channel, const juce::XmlElement& layer) = 0;
    // The stage-keyboard session, the channels' effect states and the stage
    // organ keys (engine/session/NordSessionState).
    virtual NordSessionState& savedNordSession() = 0;
    virtual void applyOrganMidiVolume(int channel) = 0;
    virtual void captureChannelTone(int channel) = 0;
    virtual void clearChannel(int channel, ClearChannelOptions options = {}) = 0;
    virtual void resetChannelToDefaults(int channel) = 0;
    virtual void markChannelLoadFailure(int index, const juce::String& soundName) = 0;
    virtual void scheduleChannelReload(int channel, const juce::String& timbre, const juce::String& lib) = 0;

    // Library and SoundFonts.
    virtual juce::File getLibraryRoot() const = 0;
    virtual void setLibraryRoot(const juce::File& folder) = 0;
    virtual juce::File soundFontFolder() const = 0;
    virtual bool loadSoundFontIntoChannel(int channel, const juce::File& file, int presetIndex, bool applyDefaults) = 0;
    virtual SoundFontChannelLoads& soundFontLoads() noexcept = 0;
    virtual int getSoundFontPreset(int channel) const noexcept = 0;

    // Hosted plug-ins.
    virtual juce::KnownPluginList* getKnownPluginList() const noexcept = 0;
    virtual InsertSlot* getInsertSlot(int slot) noexcept = 0;
    virtual juce::AudioPluginInstance* getChannelProcessor(int channel) const noexcept = 0;
    virtual void clearChannelInstrumentPlugin(int channel) = 0;
    virtual void setInstrumentLoadInFlight(int channel, bool inFlight) noexcept = 0;
    virtual void refreshHostedReverbSlot() = 0;
    virtual bool hasPluginContent() const = 0;
    virtual void setCaptureFailedFlag(bool failed) = 0;

protected:
    ~EngineStateAccess() = default;
};
