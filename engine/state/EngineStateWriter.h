#pragma once

#include "engine/state/EngineStateAccess.h"

#include <juce_core/juce_core.h>

#include <memory>

// Writes the engine's whole state as one TIMBRES2 element: globals and the drawn
// velocity curve, the tone profiles, the stage-keyboard session, the insert
// slots and one LAYER per channel. A source that could not be loaded is written
// back in the form it was read.
//
// Thread contract: message thread. Holds the state keeper's I/O lock for the whole
// save; takes the sound, routing and tone-profile locks one at a time.
class EngineStateWriter
{
public:
    explicit EngineStateWriter(EngineStateAccess& engine) : engine(engine) {}

    std::unique_ptr<juce::XmlElement> createXml();
    void write(juce::MemoryBlock& destination);

private:
    void writeRoot(juce::XmlElement& root);
    void writeInserts(juce::XmlElement& root, bool& captureFailed);
    void writeLayer(juce::XmlElement& root, int channel, bool& captureFailed);

    EngineStateAccess& engine;
};
