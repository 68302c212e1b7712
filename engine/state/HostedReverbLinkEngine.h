#pragma once

#include "engine/EngineParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

class HostedPluginSlots;
class TavrelReverb;

// What the hosted reverb link (engine/state/HostedReverbLink) reads and changes of
// the engine: the hosted slots and their parameters, the reverb parameters and the
// internal reverb, and the engine as an audio processor (for processing
// suspension and the processing lock). The engine implements it.
// Thread contract: message thread, like the link itself.
class HostedReverbLinkEngine
{
public:
    virtual juce::AudioProcessor& audioProcessor() noexcept = 0;
    virtual HostedPluginSlots& getHostedPluginSlots() noexcept = 0;
    virtual int getHostedReverbSlot() const noexcept = 0;
    virtual juce::AudioProcessorParameter* findHostedPluginParameter(int slot, const juce::String& text) const = 0;
    virtual const tavrel::engine::GlobalParameters& globalParameters() const noexcept = 0;
    virtual TavrelReverb& getReverb() noexcept = 0;

protected:
    ~HostedReverbLinkEngine() = default;
};
