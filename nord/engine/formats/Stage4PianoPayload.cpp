#include "nord/engine/formats/Stage4LayerFx.h"
#include "nord/engine/formats/Stage4Payloads.h"
#include "nord/engine/formats/detail/Stage4FieldTable.h"
#include "nord/engine/formats/detail/Stage4SharedBlock.h"

namespace tavreldaw::nord
{
namespace
{
using detail::Coding;
using L = Stage4PianoLayer;

const detail::Field<L> layerFields[] = { // block 10 (piano A) or 11 (piano B)
    TAVREL_NORD_FIELD(L, kbZone, 0, 4),
    TAVREL_NORD_FIELD(L, octaveShift, 4, 4, Coding::Signed, -6, 6),
    TAVREL_NORD_FIELD(L, pitchBendOn, 8, 1),
    TAVREL_NORD_FIELD(L, sustainPedalOn, 9, 1),
    TAVREL_NORD_FIELD(L, pianoType, 10, 3),
    TAVREL_NORD_FIELD(L, pianoModel, 13, 5),
    TAVREL_NORD_FIELD(L, clavEqMode, 18, 2),
    TAVREL_NORD_FIELD(L, pianoId, 20, 32),
    TAVREL_NORD_FIELD(L, softRelease, 52, 1),
    TAVREL_NORD_FIELD(L, stringResonance, 53, 1),
    TAVREL_NORD_FIELD(L, pedalNoise, 54, 1),
    TAVREL_NORD_FIELD(L, kbTouch, 55, 2, Coding::Inverted, 2),
    TAVREL_NORD_FIELD(L, unison, 57, 2),
    TAVREL_NORD_FIELD(L, dynComp, 59, 2),
};

// The model selector (timbre) is written by its own rule below, never from the table.
constexpr int kTimbreBit = 61;
constexpr int kElectric = 2, kClav = 3;

std::int32_t voicingOf(std::int32_t pianoType, std::int32_t timbre)
{
    if (pianoType == kElectric)
        return juce::jlimit(0, 5, timbre < 6 ? timbre : timbre - 6);
    if (pianoType == kClav)
        return 0; // the clavinet plays its selector as the model directly
    return timbre & 3;
}
} // namespace

void decodeStage4PianoPayload(const Stage4BlockTable& blocks, Stage4PianoSection& piano)
{
    detail::decodeLayerPair(blocks[9], piano.layers);
    for (size_t i = 0; i < 2; ++i)
    {
        auto& layer = piano.layers[i];
        const auto& block = blocks[10 + i];
        detail::decodeFields(layerFields, block, layer);
        layer.timbre = (std::int32_t) readProgramBits(block, kTimbreBit, 4);
        layer.voicing = voicingOf(layer.pianoType, layer.timbre);
        decodeStage4LayerFx(blocks[12 + i], layer.fx);
    }
}

void writeStage4PianoPayload(Stage4BlockWriter& w, const Stage4PianoSection& e, const Stage4PianoSection& r)
{
    detail::writeLayerPair(w, 9, e.layers, r.layers);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& el = e.layers[i];
        const auto& rl = r.layers[i];
        const int block = 10 + (int) i;
        detail::writeFields(layerFields, w, block, el, rl);

        // Users edit the model (voicing); the selector keeps an electric piano's
        // upper half when it was there.
        std::int64_t selector = el.timbre; // edited values may be anything: no overflow
        bool decided = el.pianoType == kClav;
        if (!decided && (el.voicing != rl.voicing || el.pianoType != rl.pianoType))
        {
            selector = el.voicing;
            if (el.pianoType == kElectric && rl.pianoType == kElectric && rl.timbre > 5)
                selector += 6;
            decided = true;
        }
        if (decided && selector != rl.timbre)
            writeProgramBits(w, block, kTimbreBit, 4, (std::uint32_t) selector & 0xFu);

        writeStage4LayerFx(w, 12 + (int) i, el.fx, rl.fx);
    }
}
} // namespace tavreldaw::nord
