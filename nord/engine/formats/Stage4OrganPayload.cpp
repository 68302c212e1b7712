/*
 * Decodes the organ section from blocks 1 to 8 and writes edits back to the same places. Block 1
 * holds the section's settings along with data of both layers, each layer then has three blocks of
 * its own, and block 8 holds the one effects record the two layers share. The writer follows the
 * decoder's layout and compares an edited section with a reference, so both must agree on every
 * position.
 */
#include "nord/engine/formats/Stage4LayerFx.h"
#include "nord/engine/formats/Stage4Payloads.h"
#include "nord/engine/formats/detail/Stage4FieldTable.h"
#include "nord/engine/formats/detail/Stage4SharedBlock.h"

namespace tavreldaw::nord
{
namespace
{
using detail::Coding;
using S = Stage4OrganSection;
using L = Stage4OrganLayer;

// A final false marks a field that is decoded but left out when writing; the entries without it
// are written when they change.
const detail::Field<S> sectionFields[] = { // block 1
    TAVREL_NORD_FIELD(S, organPitchStickOn, 68, 1),
    TAVREL_NORD_FIELD(S, rotaryOn, 72, 1),
    TAVREL_NORD_FIELD(S, rotaryDrive, 84, 7),
    TAVREL_NORD_FIELD(S, rotaryExtraA, 91, 7, Coding::Raw, 0, 0, false),
    TAVREL_NORD_FIELD(S, rotaryExtraB, 98, 7, Coding::Raw, 0, 0, false),
    TAVREL_NORD_FIELD(S, rotaryStopAngle, 107, 4),
    TAVREL_NORD_FIELD(S, rotaryCloseMic, 111, 1),
    TAVREL_NORD_FIELD(S, rotaryExtraFlag, 112, 1),
    TAVREL_NORD_FIELD(S, rotaryStopModeSlow, 114, 1),
    TAVREL_NORD_FIELD(S, rotaryFast, 115, 1),
    TAVREL_NORD_FIELD(S, rotaryExtraC, 116, 6, Coding::Raw, 0, 0, false),
    TAVREL_NORD_FIELD(S, vibratoModeB3, 122, 3),
    TAVREL_NORD_FIELD(S, vibratoModeVox, 125, 2),
    TAVREL_NORD_FIELD(S, vibratoModeFarfisa, 127, 2),
};

const detail::Field<L> settingsFields[] = { // block 2 (organ A) or 5 (organ B)
    TAVREL_NORD_FIELD(L, kbZone, 0, 4),
    TAVREL_NORD_FIELD(L, octaveShift, 4, 4, Coding::Signed, -6, 6),
    TAVREL_NORD_FIELD(L, sustainPedalOn, 8, 1),
    TAVREL_NORD_FIELD(L, model, 9, 3),
    TAVREL_NORD_FIELD(L, layerFxOn, 12, 1),
};

const detail::Field<L> switchFields[] = { // block 4 or 7
    TAVREL_NORD_FIELD(L, vibratoOn, 0, 1),
    TAVREL_NORD_FIELD(L, percussionOn, 1, 1),
    TAVREL_NORD_FIELD(L, percussionThird, 2, 1),
    TAVREL_NORD_FIELD(L, percussionFast, 3, 1),
    TAVREL_NORD_FIELD(L, percussionSoft, 4, 1),
};

// Block 3 or 6: drawbar d is 19 bits at 19 d, a 4-bit position and three 5-bit
// morph offsets stored plus 8 (no zero code: a raw 0 means -8).
constexpr int kDrawbarStride = 19;
// The 5-bit codes 0..31 become offsets -8..23, so a code of 8 means no morph.
constexpr int kDrawbarMorphBias = 8;
constexpr int kOrganFxBlock = 8;
} // namespace

void decodeStage4OrganPayload(const Stage4BlockTable& blocks, Stage4OrganSection& organ)
{
    detail::decodeFields(sectionFields, blocks[1], organ);
    detail::decodeLayerPair(blocks[1], organ.layers);
    // The layers' blocks follow each other in threes: organ A uses 2, 3 and 4, organ B uses 5, 6
    // and 7.
    for (int i = 0; i < 2; ++i)
    {
        auto& layer = organ.layers[(size_t) i];
        detail::decodeFields(settingsFields, blocks[(size_t) (2 + 3 * i)], layer);
        const auto& bars = blocks[(size_t) (3 + 3 * i)];
        for (int d = 0; d < 9; ++d)
        {
            const int bit = kDrawbarStride * d;
            // Four bits can hold up to 15 but a drawbar ends at 8, so a stored 12 decodes as 8.
            layer.drawbars[(size_t) d] = (std::int32_t) juce::jmin(8u, readProgramBits(bars, bit, 4));
            // For drawbar 2 the bits start at 38, its morph codes at 42, 47 and 52; a code of 11
            // gives an offset of 3.
            for (int k = 0; k < 3; ++k)
                layer.drawbarMorph[(size_t) d][k] = (std::int32_t) readProgramBits(bars, bit + 4 + 5 * k, 5) - kDrawbarMorphBias;
        }
        detail::decodeFields(switchFields, blocks[(size_t) (4 + 3 * i)], layer);
    }
    decodeStage4LayerFx(blocks[kOrganFxBlock], organ.fx);
}

void writeStage4OrganPayload(Stage4BlockWriter& w, const Stage4OrganSection& e, const Stage4OrganSection& r)
{
    detail::writeLayerPair(w, 1, e.layers, r.layers);
    detail::writeFields(sectionFields, w, 1, e, r);
    for (int i = 0; i < 2; ++i)
    {
        const auto& el = e.layers[(size_t) i];
        const auto& rl = r.layers[(size_t) i];
        detail::writeFields(settingsFields, w, 2 + 3 * i, el, rl);
        for (int d = 0; d < 9; ++d)
        {
            const int bit = kDrawbarStride * d;
            // The reference went through the same limit of 8, so an untouched drawbar compares
            // equal and its stored bits stay as they are, even when they held more than 8. The
            // mask keeps an edited value inside its 4 bits.
            if (el.drawbars[(size_t) d] != rl.drawbars[(size_t) d])
                writeProgramBits(w, 3 + 3 * i, bit, 4, (std::uint32_t) el.drawbars[(size_t) d] & 0xFu);
            // The bias goes in negated, as the offset that code 0 stands for, which reverses the
            // subtraction made when decoding.
            writeMorphTriple(w, 3 + 3 * i, bit + 4, 5, -kDrawbarMorphBias, el.drawbarMorph[(size_t) d], rl.drawbarMorph[(size_t) d]);
        }
        detail::writeFields(switchFields, w, 4 + 3 * i, el, rl);
    }
    writeStage4LayerFx(w, kOrganFxBlock, e.fx, r.fx);
}
} // namespace tavreldaw::nord
