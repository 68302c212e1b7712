#pragma once

#include "engine/ClearChannelOptions.h"
#include "engine/EngineParameters.h"
#include "engine/sources/TimbreEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>

// What the sound reloads (engine/sources/SoundReloads) do with the engine: start
// library loads, clear a channel and keep or mark its saved sound, and read the
// channel's name, parameters and sources. The engine implements it.
// Thread contract: message thread, like the reloads themselves.
class SoundReloadsEngine
{
public:
    virtual void startTimbreLoadWorker(int channel, const TimbreEntry& entry, bool applyDefaults) = 0;
    virtual void clearChannel(int channel, ClearChannelOptions options = {}) = 0;
    virtual void clearChannelInstrumentPlugin(int channel) = 0;
    virtual juce::AudioPluginInstance* getChannelProcessor(int channel) const noexcept = 0;
    virtual juce::StringArray getChannelRestoreReference(int channel) const = 0;
    virtual void keepChannelRestoreReference(int channel, const juce::StringArray& texts) = 0;
    virtual void clearChannelLoadFailure(int index) = 0;
    virtual void markChannelLoadFailure(int index, const juce::String& soundName) = 0;
    virtual juce::String getChannelSoundName(int channel) const = 0;
    virtual bool hasNordLayerBound(int channel) const noexcept = 0;
    virtual const tavrel::engine::GlobalParameters& globalParameters() const noexcept = 0;
    virtual const tavrel::engine::ChannelParameters& channelParameters(int channel) const noexcept = 0;
    // Tells the engine's change listeners that something changed.
    virtual void broadcastChange() = 0;
    // A list installed directly outdates the scans requested before it.
    virtual void supersedeSoundListScans() = 0;

protected:
    ~SoundReloadsEngine() = default;
};
