#pragma once

#include "engine/state/EngineStateAccess.h"

#include <juce_core/juce_core.h>

#include <memory>

// Restores the engine from a TIMBRES2 element (or the older single-sound TIMBRES
// root). Reading is lenient: every attribute has a default and a clamp, non-finite
// numbers fall back, unknown elements are ignored, and a sound or plug-in that
// cannot be loaded is kept in its saved form for the next save.
//
// Thread contract: message thread. Holds the state keeper's I/O lock for the whole
// restore and raises the engine's restore counter meanwhile.
class EngineStateReader
{
public:
    explicit EngineStateReader(EngineStateAccess& engine) : engine(engine) {}

    // Bytes in the framework's binary XML envelope; anything else changes nothing.
    void read(const void* data, int sizeInBytes);
    void restore(const juce::XmlElement& root);
    // The element of a complete envelope, or none.
    static std::unique_ptr<juce::XmlElement> decodeEnvelope(const void* data, int sizeInBytes);

private:
    void readRoot(const juce::XmlElement& root);
    void readInserts(const juce::XmlElement* const* inserts);
    void readLayer(int channel, const juce::XmlElement& layer, bool trustTranspose);
    void chooseSource(int channel, const juce::XmlElement& layer);
    void repairMidiChannels();
    void readLegacy(const juce::XmlElement& root);
    void emptyChannel(int channel);

    EngineStateAccess& engine;
};
