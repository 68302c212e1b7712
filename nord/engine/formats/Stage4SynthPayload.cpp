/*
 * Decodes and writes the three synth layers of a program. Their data is spread over block 14,
 * which holds the shared section settings, and a voice, a sound and an effects block per layer at
 * 15 + n, 18 + n and 21 + n. Row tables describe most fields; oscillator selection and vibrato
 * delay are coded by hand because their storage depends on the file version. Decoding turns older
 * values into the current form and writing turns edited ones back, so both directions need the
 * same version.
 */
#include "nord/engine/formats/OscillatorNumbering.h"
#include "nord/engine/formats/Stage4LayerFx.h"
#include "nord/engine/formats/Stage4Payloads.h"
#include "nord/engine/formats/detail/Stage4FieldTable.h"

namespace tavreldaw::nord
{
namespace
{
using detail::Coding;
using L = Stage4SynthLayer;

constexpr int kSectionBlock = 14;
constexpr int kLayerStride = 31; // block 14: each layer's fields 31 bits after the previous layer's
// A 7-bit value and its 24-bit morph triple fill one stride of 31 bits. The level of the layer
// with index 2 is at 10 + 62 = 72, its morph at 79.
constexpr int kLevelBit = 10, kLevelMorphBit = 17, kPanBit = 103, kPanMorphBit = 110;
constexpr int kKbHoldBit = 199;

const detail::Field<L> voiceFields[] = { // block 15 + layer
    TAVREL_NORD_FIELD(L, oscIsAnalog, 0, 1),
    TAVREL_NORD_FIELD(L, sampleNumber, 2, 16),
    TAVREL_NORD_FIELD(L, sampleId, 18, 32),
    TAVREL_NORD_FIELD(L, kbZone, 50, 4),
    TAVREL_NORD_FIELD(L, octaveShift, 54, 4, Coding::Signed, -6, 6),
    TAVREL_NORD_FIELD(L, pitchBendOn, 58, 1),
    TAVREL_NORD_FIELD(L, pitchBendRange, 59, 4, Coding::Plus, 1, 12),
    TAVREL_NORD_FIELD(L, sustainPedalOn, 63, 1),
    TAVREL_NORD_FIELD(L, vibratoMode, 64, 3, Coding::Max, 5),
    TAVREL_NORD_FIELD(L, voiceMode, 69, 2, Coding::Max, 2),
    TAVREL_NORD_FIELD(L, glide, 73, 7),
    TAVREL_NORD_FIELD(L, notePriority, 71, 2),
    TAVREL_NORD_FIELD(L, arpOptionA, 126, 1),
    TAVREL_NORD_FIELD(L, arpOn, 127, 1),
    TAVREL_NORD_FIELD(L, arpMode, 128, 2, Coding::Max, 2),
    TAVREL_NORD_FIELD(L, arpPatternOn, 130, 1),
    TAVREL_NORD_FIELD(L, arpKbSync, 131, 1),
    TAVREL_NORD_FIELD(L, arpRange, 132, 7),
    TAVREL_NORD_FIELD(L, arpDirection, 163, 2),
    TAVREL_NORD_FIELD(L, arpOptionB, 165, 1),
    TAVREL_NORD_FIELD(L, arpTempoSync, 166, 1),
    TAVREL_NORD_FIELD(L, arpRate, 167, 7),
    TAVREL_NORD_FIELD(L, arpSteps, 198, 4, Coding::Plus, 2, 16),
    TAVREL_NORD_FIELD(L, arpAccentMask, 202, 32, Coding::Raw, 0, 0, false),
    TAVREL_NORD_FIELD(L, arpStepMask, 234, 32, Coding::Raw, 0, 0, false),
    TAVREL_NORD_FIELD(L, arpPanMask, 266, 32, Coding::Raw, 0, 0, false),
    TAVREL_NORD_FIELD(L, unison, 298, 2),
};
const detail::Triple<L> voiceTriples[] = { { &L::arpRangeMorph, 139 }, { &L::arpRateMorph, 174 } };
// Repeats the bits of voiceTriples in the form detectOffsetMorphEncoding takes. A triple added to
// the table needs its bit here too, and the count passed in decodeStage4SynthPayload must follow.
const int voiceTriplePositions[] = { 139, 174 };

const detail::Field<L> soundFields[] = { // block 18 + layer
    TAVREL_NORD_FIELD(L, oscControl, 17, 7),
    TAVREL_NORD_FIELD(L, fineTune, 48, 7, Coding::Signed, -50, 50),
    TAVREL_NORD_FIELD(L, transpose, 55, 6, Coding::Signed, -24, 24),
    TAVREL_NORD_FIELD(L, modEnvAttack, 63, 7),
    TAVREL_NORD_FIELD(L, modEnvDecay, 70, 7),
    TAVREL_NORD_FIELD(L, modEnvRelease, 77, 7),
    TAVREL_NORD_FIELD(L, modEnvAmount, 84, 7, Coding::Signed, -60, 60),
    TAVREL_NORD_FIELD(L, modEnvToPitch, 115, 1),
    TAVREL_NORD_FIELD(L, modEnvVelocity, 116, 1),
    TAVREL_NORD_FIELD(L, sampleStartMode, 117, 2),
    TAVREL_NORD_FIELD(L, filterOption, 346, 1),
    TAVREL_NORD_FIELD(L, lfoDestination, 119, 2),
    TAVREL_NORD_FIELD(L, lfoWave, 121, 3),
    TAVREL_NORD_FIELD(L, lfoTempoSync, 124, 1),
    TAVREL_NORD_FIELD(L, lfoRate, 125, 7),
    TAVREL_NORD_FIELD(L, lfoAmount, 156, 7),
    TAVREL_NORD_FIELD(L, ampEnvAttack, 187, 7),
    TAVREL_NORD_FIELD(L, ampEnvDecay, 194, 7),
    TAVREL_NORD_FIELD(L, ampEnvRelease, 201, 7),
    TAVREL_NORD_FIELD(L, ampVelocity, 208, 2),
    TAVREL_NORD_FIELD(L, filterOn, 332, 1),
    TAVREL_NORD_FIELD(L, filterType, 210, 3, Coding::Max, 5),
    TAVREL_NORD_FIELD(L, filterFreq, 213, 7),
    TAVREL_NORD_FIELD(L, filterResonance, 244, 7),
    TAVREL_NORD_FIELD(L, filterKbTrack, 275, 2),
    TAVREL_NORD_FIELD(L, filterDrive, 277, 2),
    TAVREL_NORD_FIELD(L, filterEnvAmount, 279, 7),
    TAVREL_NORD_FIELD(L, filterEnvAttack, 310, 7),
    TAVREL_NORD_FIELD(L, filterEnvDecay, 317, 7),
    TAVREL_NORD_FIELD(L, filterEnvRelease, 324, 7),
    TAVREL_NORD_FIELD(L, filterEnvVelocity, 331, 1),
    TAVREL_NORD_FIELD(L, vibratoRate, 333, 7),
    TAVREL_NORD_FIELD(L, vibratoAmount, 340, 6),
};
const detail::Triple<L> soundTriples[] = {
    { &L::oscControlMorph, 24 },      { &L::modEnvAmountMorph, 91, 8, -120 }, { &L::lfoRateMorph, 132 },
    { &L::lfoAmountMorph, 163 },      { &L::filterFreqMorph, 220 },           { &L::filterResonanceMorph, 251 },
    { &L::filterEnvAmountMorph, 286 },
};
// The bits of soundTriples, split by offset because each detection call takes a single one:
// modEnvAmountMorph uses 120 and the other six use 127.
const int soundTriplePositions127[] = { 24, 132, 163, 220, 251, 286 };
const int soundTriplePositions120[] = { 91 };

// Oscillator selection in the sound block: a 4-bit type, the 6-bit group and the 7-bit wave.
constexpr int kOscGroupBit = 4, kOscWaveBit = 10;
constexpr int kOlderNumberingBelow = 309;

// Vibrato delay: bits 362..368 stored minus 1; programs before 313 also keep
// its class in bits 67..68 and read a stored 0 through that class.
constexpr int kVibratoDelayBit = 362, kVibratoClassBit = 67;
constexpr int kVibratoClassFrom = 313;
// Indexed by class. Each default lies in the range of its own class, so vibratoClass turns 2, 7,
// 12 and 20 back into 0, 1, 2 and 3.
constexpr std::int32_t kVibratoClassDefault[4] = { 2, 7, 12, 20 };

// The upper limits are inclusive: a delay of 4 gives class 0, 5 gives 1, 15 gives 2 and 16 gives
// 3.
std::uint32_t vibratoClass(std::int32_t delay)
{
    return delay <= 4 ? 0u : (delay <= 9 ? 1u : (delay <= 15 ? 2u : 3u));
}

void decodeSection(const Stage4BlockSpan& b, Stage4SynthSection& synth)
{
    synth.kbHold = (std::uint8_t) readProgramBits(b, kKbHoldBit, 1);
    const int levelMorphs[] = { kLevelMorphBit, kLevelMorphBit + kLayerStride, kLevelMorphBit + 2 * kLayerStride };
    // One flag is decided from the three level morphs together, so it must be known before the
    // first of them is read.
    const bool encoded = detectOffsetMorphEncoding(b, levelMorphs, 3, 127);
    for (int n = 0; n < 3; ++n)
    {
        auto& l = synth.layers[(size_t) n];
        const int s = kLayerStride * n;
        // The switches run backwards: layer 0 is at bit 4 and layer 2 at bit 2, and for panel B at
        // bits 9 and 7.
        l.onPanelA = (std::uint8_t) readProgramBits(b, 4 - n, 1);
        l.onPanelB = (std::uint8_t) readProgramBits(b, 9 - n, 1);
        l.level = (std::int32_t) readProgramBits(b, kLevelBit + s, 7);
        l.levelMorph = readMorphTriple(b, kLevelMorphBit + s, 8, -127, encoded);
        l.pan = readSignedBits(b, kPanBit + s, 7, -60, 60);
        l.panMorph = readMorphTriple8(b, kPanMorphBit + s); // pan morphs never take the zero code
    }
}

// Bit n stands for layer n, so layers 0 and 2 give 5. Written as a 3-bit number at bit 2 or 7, its
// lowest bit lands on bit 4 or 9, where decodeSection reads layer 0.
std::uint32_t layerMask(const Stage4SynthSection& s, bool panelB)
{
    std::uint32_t mask = 0;
    for (int n = 0; n < 3; ++n)
        if ((panelB ? s.layers[(size_t) n].onPanelB : s.layers[(size_t) n].onPanelA) != 0)
            mask |= 1u << n;
    return mask;
}

void writeSection(Stage4BlockWriter& w, const Stage4SynthSection& e, const Stage4SynthSection& r)
{
    for (int panel = 0; panel < 2; ++panel)
        if (layerMask(e, panel == 1) != layerMask(r, panel == 1))
            writeProgramBits(w, kSectionBlock, panel == 0 ? 2 : 7, 3, layerMask(e, panel == 1));
    for (int n = 0; n < 3; ++n)
    {
        const auto& el = e.layers[(size_t) n];
        const auto& rl = r.layers[(size_t) n];
        const int s = kLayerStride * n;
        if (el.level != rl.level)
            writeProgramBits(w, kSectionBlock, kLevelBit + s, 7, (std::uint32_t) el.level & 0x7Fu);
        writeMorphTriple(w, kSectionBlock, kLevelMorphBit + s, 8, -127, el.levelMorph, rl.levelMorph);
        // Masking keeps the two's complement form: a pan of -3 is stored as 125 and read back as
        // -3.
        if (el.pan != rl.pan)
            writeProgramBits(w, kSectionBlock, kPanBit + s, 7, (std::uint32_t) el.pan & 0x7Fu);
        writeMorphTriple(w, kSectionBlock, kPanMorphBit + s, 8, -127, el.panMorph, rl.panMorph);
    }
    if (e.kbHold != r.kbHold)
        writeProgramBits(w, kSectionBlock, kKbHoldBit, 1, e.kbHold & 1u);
}

// Stores the oscillator type, group and wave. A new nonzero kind rewrites group and wave even when
// their numbers are unchanged, since their numbering depends on the type. Kind 0 has no type code:
// it is expressed by oscIsAnalog in the voice block, so the stored type stays.
void writeOscillator(Stage4BlockWriter& w, int block, const L& e, const L& r, int version)
{
    const auto old = spanOf(w, block);
    bool olderNumbering = false;
    if (e.oscKind != r.oscKind && e.oscKind != 0)
    {
        // The reverse of the decoder's type + 1: kind 3 is stored as 2 and read back as 3. Kind 1
        // gives type 0.
        const std::uint32_t code = e.oscKind == 2 ? 1u : (e.oscKind == 3 ? 2u : (e.oscKind == 4 ? 3u : 0u));
        writeProgramBits(w, block, 0, 4, code); // bits 0 and 1 cleared, the code in bits 2..3
        olderNumbering = e.oscKind == 1;
    }
    else
    {
        if (e.oscGroup == r.oscGroup && e.oscWave == r.oscWave)
            return;
        // With the type left alone, the stored type decides, not oscKind. The decoder converts the
        // numbers of type 0 even for a layer whose oscKind is 0, so they must be converted back
        // here as well.
        olderNumbering = readProgramBits(old, 0, 4) == 0;
    }
    int group = e.oscGroup, wave = e.oscWave;
    // The conversion changes the local group and wave in place. If it fails, their stored bits are
    // kept.
    if (olderNumbering && version < kOlderNumberingBelow && !convertOscillatorToOlder(group, wave))
        return;
    writeProgramBits(w, block, kOscGroupBit, 6, (std::uint32_t) group & 0x3Fu);
    writeProgramBits(w, block, kOscWaveBit, 7, (std::uint32_t) wave & 0x7Fu);
}
} // namespace

void decodeStage4SynthPayload(const Stage4BlockTable& blocks, Stage4SynthSection& synth, int version)
{
    decodeSection(blocks[kSectionBlock], synth);
    for (size_t n = 0; n < 3; ++n)
    {
        auto& l = synth.layers[n];
        const auto& v = blocks[15 + n];
        const auto& s = blocks[18 + n];
        const bool voiceEncoded = detectOffsetMorphEncoding(v, voiceTriplePositions, 2, 127);
        // Either group of positions is enough to mark the sound block as offset encoded, and the
        // flag then applies to all seven triples.
        const bool soundEncoded = detectOffsetMorphEncoding(s, soundTriplePositions127, 6, 127)
                                  || detectOffsetMorphEncoding(s, soundTriplePositions120, 1, 120);
        detail::decodeFields(voiceFields, v, l);
        detail::decodeTriples(voiceTriples, v, voiceEncoded, l);

        const auto delay = (std::int32_t) readProgramBits(v, kVibratoDelayBit, 7);
        // Version 313 with a stored 0 reads as 1; version 312 with a stored 0 and class 2 reads as
        // 12. A stored 11 gives 12 in both, and results are capped at 30.
        l.vibratoDelay = (version >= kVibratoClassFrom || delay != 0)
                             ? juce::jmin(delay + 1, 30)
                             : kVibratoClassDefault[readProgramBits(v, kVibratoClassBit, 2)];

        const auto type = readProgramBits(s, 0, 4);
        // Needs oscIsAnalog, so the voice fields must be decoded first. Types above 3 count as 3:
        // type 6 gives kind 4.
        l.oscKind = l.oscIsAnalog == 0 ? 0 : (std::int32_t) juce::jmin(type, 3u) + 1;
        l.oscGroup = (std::int32_t) readProgramBits(s, kOscGroupBit, 6);
        l.oscWave = (std::int32_t) readProgramBits(s, kOscWaveBit, 7);
        // Tests the stored type rather than oscKind, as writeOscillator does when it converts
        // back.
        if (version < kOlderNumberingBelow && type == 0)
            convertOscillatorToCurrent(l.oscGroup, l.oscWave);

        detail::decodeFields(soundFields, s, l);
        detail::decodeTriples(soundTriples, s, soundEncoded, l);
        decodeStage4LayerFx(blocks[21 + n], l.fx);
    }
}

// Writes the differences between e and r. The version must be that of the stored file, because it
// selects the oscillator numbering and whether the vibrato class is kept.
void writeStage4SynthPayload(Stage4BlockWriter& w, const Stage4SynthSection& e, const Stage4SynthSection& r, int version)
{
    writeSection(w, e, r);
    for (int n = 0; n < 3; ++n)
    {
        const auto& el = e.layers[(size_t) n];
        const auto& rl = r.layers[(size_t) n];
        const int voice = 15 + n, sound = 18 + n;
        detail::writeFields(voiceFields, w, voice, el, rl);
        detail::writeTriples(voiceTriples, w, voice, el, rl);
        if (el.vibratoDelay != rl.vibratoDelay)
        {
            const auto length = w.length[(size_t) voice];
            // Subtracts in 64 bits so that the smallest 32-bit value cannot overflow. A delay of
            // 12 is stored as 11.
            writeProgramBits(w, voice, kVibratoDelayBit, 7, (std::uint32_t) ((std::int64_t) el.vibratoDelay - 1) & 0x7Fu);
            // The class is a copy kept for older readers: a block too short for it loses nothing.
            if (version < kVibratoClassFrom && (std::int64_t) length * 8 > 71)
                writeProgramBits(w, voice, kVibratoClassBit, 2, vibratoClass(el.vibratoDelay));
        }
        writeOscillator(w, sound, el, rl, version);
        detail::writeFields(soundFields, w, sound, el, rl);
        detail::writeTriples(soundTriples, w, sound, el, rl);
        writeStage4LayerFx(w, 21 + n, el.fx, rl.fx);
    }
}
} // namespace tavreldaw::nord
