#pragma once

#include "pads/synth/PadSynthSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// The synth pad's 163 parameters (35 global, 32 per layer): created and
// registered with the processor in table order, found by id through an
// ordered map, read per block into a PadSynthSettings snapshot, and carried
// as a "PARAMS" tree of normalised values by programs and saved state.
// One table row per parameter drives creation, the snapshot and the id map.
// Thread contract: construction, createParamsTree and applyParamsTree on the
// message thread; capture on any thread (one atomic read per parameter, no lock).
class PadSynthParameterSet
{
public:
    static constexpr int numGlobals = 35;
    static constexpr int numLayerSlots = 32;
    static constexpr int numLayers = PadSynthSettings::numLayers;

    // Creates every parameter and registers it with `owner`, which deletes them.
    explicit PadSynthParameterSet(juce::AudioProcessor& owner);

    PadSynthSettings capture() const;
    // Only what the engine's fade needs while nothing plays: the engine switch
    // and the two fade times (the other fields keep their defaults).
    PadSynthSettings captureFade() const;

    // Current normalised value of every parameter but padEngineEnabled and
    // padMidiChannel, one double property per id, in ascending id order.
    juce::ValueTree createParamsTree() const;
    // Sets each known property's value (clamped to 0..1) with host notification.
    void applyParamsTree(const juce::ValueTree& tree);

    juce::RangedAudioParameter* find(const juce::String& id) const;
    juce::RangedAudioParameter* global(int index) const { return globals[index]; }
    juce::RangedAudioParameter* layer(int layerIndex, int slot) const { return layers[layerIndex][slot]; }
    static juce::String layerId(int layerIndex, int slot);
    const std::map<juce::String, juce::RangedAudioParameter*>& idMap() const { return byId; }

    // Normalised value of a real value for parameter `id` (snapped to its step
    // first); false when no parameter has that id.
    bool normalisedValueOf(const juce::String& id, float realValue, double& normalised) const;

    // Typed pointers the panels and the main component bind to.
    juce::AudioParameterBool* engineEnabled = nullptr;
    juce::AudioParameterFloat* masterDb = nullptr;
    juce::AudioParameterInt* midiChannel = nullptr;
    juce::AudioParameterFloat* reverbMix = nullptr;

private:
    juce::RangedAudioParameter* globals[numGlobals] {};
    juce::RangedAudioParameter* layers[numLayers][numLayerSlots] {};
    std::map<juce::String, juce::RangedAudioParameter*> byId;
    juce::AudioParameterFloat* fadeIn = nullptr;
    juce::AudioParameterFloat* fadeOut = nullptr;
};
