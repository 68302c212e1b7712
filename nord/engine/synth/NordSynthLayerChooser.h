#pragma once

#include "nord/engine/synth/NordSynthSampleBank.h"

#include <cstdint>

// Which recorded layers of a sample zone sound for one note, in how many voices
// (1..3), with which gains and detunes: a round robin per key (the memory byte)
// over cycles chosen by the layer and alternate classes and the repetition
// class of the strike.
struct NordSynthLayerChoice
{
    int32_t count = 1;
    int32_t layer[3] { 0, 0, 0 };
    float detune[3] {}; // cents
    float firstGain[3] { 1.0f, 1.0f, 1.0f };
    float secondGain[3] { 1.0f, 1.0f, 1.0f };
};

namespace NordSynth
{
// Thread contract: any thread; pure apart from the memory byte it advances.
// Class bytes out of range are clamped (layer class to 2, alternate class to
// 3) and the note and unison setting are clamped before any table is indexed.
NordSynthLayerChoice chooseSampleLayers(const NordSynthLayerTable& table, int note, int unison, int repetitionClass,
                                        uint8_t& memory) noexcept;

// The zone note of a layer other than 0: the table's alternative note for the
// layer (1 or 2); any other layer number, or a note out of range, gives the
// note itself. Stored values of 128 and above become 127.
int alternativeNote(const NordSynthLayerTable& table, int note, int layer) noexcept;

// Built-in unison detune of banks without layers, units of 100/65536 cent.
int builtInUnisonDetune(int unison, int note) noexcept;
} // namespace NordSynth
