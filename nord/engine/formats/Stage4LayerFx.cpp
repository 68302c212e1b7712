/*
 * Translates one layer's effects between packed bits and a NordLayerFxState. Two tables drive both
 * directions: one lists the plain fields, the other the morph triples that sit in the gaps between
 * them. Decoding first works out from the stored codes how the block's morphs are encoded, while
 * writing compares a new state with an old one. A separate helper copies whole effect groups from
 * one state to another for effects sharing.
 */
#include "nord/engine/formats/Stage4LayerFx.h"

#include "nord/engine/formats/detail/Stage4FieldTable.h"

namespace tavreldaw::nord
{
namespace
{
using detail::Coding;
using Fx = NordLayerFxState;

// The numbers are the first bit and the width. mod1Rate takes bits 2..8, its triple 9..32, and
// mod1Amount starts at 33, so moving or widening an entry can make it overlap a neighbour or a
// triple.
const detail::Field<Fx> fxFields[] = {
    TAVREL_NORD_FIELD(Fx, mod1On, 0, 1),
    TAVREL_NORD_FIELD(Fx, mod1TempoSync, 1, 1),
    TAVREL_NORD_FIELD(Fx, mod1Type, 64, 4),
    TAVREL_NORD_FIELD(Fx, mod1Rate, 2, 7),
    TAVREL_NORD_FIELD(Fx, mod1Amount, 33, 7),
    TAVREL_NORD_FIELD(Fx, mod2On, 68, 1),
    TAVREL_NORD_FIELD(Fx, mod2Type, 131, 4),
    TAVREL_NORD_FIELD(Fx, mod2Rate, 69, 7),
    TAVREL_NORD_FIELD(Fx, mod2Amount, 100, 7),
    TAVREL_NORD_FIELD(Fx, ampOn, 135, 1),
    TAVREL_NORD_FIELD(Fx, eqTreble, 136, 7, Coding::Signed, -60, 60),
    TAVREL_NORD_FIELD(Fx, eqMid, 143, 7, Coding::Signed, -60, 60),
    TAVREL_NORD_FIELD(Fx, eqBass, 150, 7, Coding::Signed, -60, 60),
    TAVREL_NORD_FIELD(Fx, eqMidFreq, 157, 7),
    TAVREL_NORD_FIELD(Fx, ampDrive, 188, 7),
    TAVREL_NORD_FIELD(Fx, ampType, 405, 4, Coding::Max, 9),
    TAVREL_NORD_FIELD(Fx, compOn, 223, 1),
    TAVREL_NORD_FIELD(Fx, compAmount, 224, 7),
    TAVREL_NORD_FIELD(Fx, compFast, 231, 1),
    TAVREL_NORD_FIELD(Fx, delayOn, 232, 1),
    TAVREL_NORD_FIELD(Fx, delayTempoSync, 233, 1),
    TAVREL_NORD_FIELD(Fx, delayTime, 234, 14),
    TAVREL_NORD_FIELD(Fx, delayFeedback, 293, 7),
    TAVREL_NORD_FIELD(Fx, delayAnalog, 324, 1),
    TAVREL_NORD_FIELD(Fx, delayPingPong, 325, 1),
    TAVREL_NORD_FIELD(Fx, delayFilter, 326, 2),
    TAVREL_NORD_FIELD(Fx, delayMix, 328, 7),
    TAVREL_NORD_FIELD(Fx, delayMode, 359, 4),
    TAVREL_NORD_FIELD(Fx, reverbOn, 363, 1),
    TAVREL_NORD_FIELD(Fx, reverbAmount, 364, 7),
    TAVREL_NORD_FIELD(Fx, reverbTone, 395, 2),
    TAVREL_NORD_FIELD(Fx, reverbType, 397, 4),
};

// Each entry gives the first bit of three adjacent codes. Delay time is a 14-bit value, so its
// offsets need 15 bits each, with -16383 as the lowest: the triple fills 248 + 3 x 15 = 293 bits,
// up to where delayFeedback starts.
const detail::Triple<Fx> fxTriples[] = {
    { &Fx::mod1RateMorph, 9 },       { &Fx::mod1AmountMorph, 40 },  { &Fx::mod2RateMorph, 76 },
    { &Fx::mod2AmountMorph, 107 },   { &Fx::eqMidFreqMorph, 164 },  { &Fx::ampDriveMorph, 195 },
    { &Fx::delayTimeMorph, 248, 15, -16383 }, { &Fx::delayFeedbackMorph, 300 }, { &Fx::delayMixMorph, 335 },
    { &Fx::reverbAmountMorph, 371 },
};

// The starts of the triples above except delay time, whose codes are wider. A change to a start or
// to their number must be made here and in the count of 9 passed below.
const int fxTriplePositions8[] = { 9, 40, 76, 107, 164, 195, 300, 335, 371 };

bool fxBlockOffsetEncoded(const Stage4BlockSpan& block) noexcept
{
    if (detectOffsetMorphEncoding(block, fxTriplePositions8, 9, 127))
        return true;
    // Delay time is tested by itself at bits 248, 263 and 278. With the lowest offset at -16383, a
    // code of 16383 stands for an offset of 0, and one such code settles the encoding for the
    // whole block.
    for (int k = 0; k < 3; ++k)
        if (readProgramBits(block, 248 + 15 * k, 15) == 16383)
            return true;
    return false;
}
} // namespace

void decodeStage4LayerFx(const Stage4BlockSpan& block, NordLayerFxState& fx) noexcept
{
    detail::decodeFields(fxFields, block, fx);
    detail::decodeTriples(fxTriples, block, fxBlockOffsetEncoded(block), fx);
}

void writeStage4LayerFx(Stage4BlockWriter& writer, int blockNumber, const NordLayerFxState& newFx,
                        const NordLayerFxState& oldFx) noexcept
{
    detail::writeFields(fxFields, writer, blockNumber, newFx, oldFx);
    detail::writeTriples(fxTriples, writer, blockNumber, newFx, oldFx);
}

// Members are copied one by one, so a member added to one of these groups stays separate per layer
// until it is listed here. Modulation, amp and equalizer settings belong to no shared group.
void copySharedFxGroups(const std::array<std::uint8_t, 3>& shared, const NordLayerFxState& s, NordLayerFxState& t) noexcept
{
    if (shared[0] != 0)
    {
        t.compOn = s.compOn;
        t.compAmount = s.compAmount;
        t.compFast = s.compFast;
    }
    if (shared[1] != 0)
    {
        t.delayOn = s.delayOn;
        t.delayTempoSync = s.delayTempoSync;
        t.delayTime = s.delayTime;
        t.delayTimeMorph = s.delayTimeMorph;
        t.delayFeedback = s.delayFeedback;
        t.delayFeedbackMorph = s.delayFeedbackMorph;
        t.delayAnalog = s.delayAnalog;
        t.delayPingPong = s.delayPingPong;
        t.delayFilter = s.delayFilter;
        t.delayMix = s.delayMix;
        t.delayMixMorph = s.delayMixMorph;
        t.delayMode = s.delayMode;
    }
    if (shared[2] != 0)
    {
        t.reverbOn = s.reverbOn;
        t.reverbAmount = s.reverbAmount;
        t.reverbAmountMorph = s.reverbAmountMorph;
        t.reverbTone = s.reverbTone;
        t.reverbType = s.reverbType;
    }
}
} // namespace tavreldaw::nord
