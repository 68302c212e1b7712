/*
 * Turns the layers of a stored program into the records the voices play and into layer instances.
 * Panel positions are limited and converted with the synth curves. A synth layer passes through
 * two records: settings that can change while it plays, and voice parameters that join
 * program-only fields with those settings after the morphs. Both creators return empty on a bad
 * index or a failed factory; the piano one sets split and morphs after creation, the synth one
 * beforehand.
 */
#include "nord/engine/layer/NordProgramVoices.h"

#include "nord/engine/curves/NordSynthCurves.h"

#include <algorithm>

namespace tavreldaw::nord
{
// Limits the selectors and turns numeric switches into booleans, any nonzero value counting as on.
// The octave range is narrower than a synth layer's: a shift of 6 becomes 4 here and stays 6
// there.
NordPianoVoiceParameters buildPianoVoiceParameters(const Stage4PianoLayer& l) noexcept
{
    NordPianoVoiceParameters r;
    r.pianoType = std::clamp(l.pianoType, 0, 5);
    r.clavEqMode = std::clamp(l.clavEqMode, 0, 3);
    r.clavModel = std::clamp(l.timbre, 0, 15);
    r.touch = std::clamp(l.kbTouch, 0, 2);
    r.dynComp = std::clamp(l.dynComp, 0, 3);
    r.voicing = l.voicing;
    r.unison = std::clamp(l.unison, 0, 3);
    r.softRelease = l.softRelease != 0;
    r.stringRes = l.stringResonance != 0;
    r.stringResLevel = l.stringResonance != 0 ? 0.45f : 0.0f;
    r.pedalNoise = l.pedalNoise != 0;
    r.pedalEnabled = l.sustainPedalOn != 0;
    r.pitchBendEnabled = l.pitchBendOn != 0;
    r.octaveShift = std::clamp(l.octaveShift, -4, 4);
    r.level = NordSynth::controlToGain((float) l.level);
    return r;
}

namespace
{
// Phase increments per control tick (21701.171875 Hz) of the 61 vibrato rates.
constexpr std::uint32_t kVibratoIncrements[61] = {
    395776,  415232,  434688,  454144,  473600,  493056,  512512,  531968,  551424,  570880,  590336,
    609792,  629248,  648704,  668160,  687616,  707072,  726528,  745984,  765696,  785152,  804608,
    824064,  843520,  862976,  882432,  901888,  921344,  940800,  960256,  979712,  999168,  1018624,
    1038080, 1057536, 1076992, 1096448, 1115904, 1135360, 1154816, 1174272, 1193728, 1213440, 1232896,
    1252352, 1271808, 1291264, 1310720, 1330176, 1349632, 1369088, 1388544, 1408000, 1427456, 1446912,
    1466368, 1485824, 1505280, 1524736, 1544192, 1563648
};
} // namespace

// The 128 control positions share 61 table entries, so neighbouring positions can give the same
// rate. Controls out of range take the nearest end, about 2.0 Hz at 0 and 7.9 Hz at 127.
float synthVibratoRate(int control) noexcept
{
    const int v = std::clamp(control, 0, 127);
    // 16.16 fixed point: 3932160 is 60 * 65536 and 32768 is one half, so the index is rounded.
    // Control 64 gives 1981560, with the half 2014328, which shifts down to 30. The largest
    // product, 127 * 3932160, still fits 32 bits.
    const int index = std::clamp(((v * 3932160 / 127) + 32768) >> 16, 0, 60);
    // A full phase cycle is 2^32, so entry 30, 979712, gives about 4.95 Hz.
    return (float) ((double) kVibratoIncrements[index] * 21701.171875 / 4294967296.0);
}

// Builds the live part of a synth layer. The LFO and arpeggiator values that morphs move are kept
// twice, converted and as a base position, both from the same program field; change them together.
// The split word keeps its default until createProgramSynthLayer sets it.
NordLayerSettings buildSynthLayerSettings(const Stage4SynthLayer& l, int tempo) noexcept
{
    using namespace NordSynth;
    NordLayerSettings s;
    const float bpm = (float) tempo;
    s.level = controlToGain((float) l.level);
    s.pan = std::clamp((float) l.pan / 60.0f, -1.0f, 1.0f);
    s.octaveShift = std::clamp(l.octaveShift, -6, 6);
    s.unison = std::clamp(l.unison, 0, 3);
    s.oscillatorKind = l.oscKind;
    s.oscillatorGroup = l.oscGroup;
    s.oscillatorWave = l.oscWave;
    s.oscillatorControl = std::clamp((float) l.oscControl / 127.0f, 0.0f, 1.0f);
    s.modEnvAmount = std::clamp((float) l.modEnvAmount / 60.0f, -1.0f, 1.0f);
    s.ampAttack = controlToAttackTime(l.ampEnvAttack);
    bool infinite = false;
    s.ampDecay = controlToDecayTime(l.ampEnvDecay, &infinite);
    s.ampDecayInfinite = infinite ? 1 : 0;
    // An infinite decay holds full level; a finite one has a sustain of zero to fall to.
    s.ampSustain = infinite ? 1.0f : 0.0f;
    s.ampRelease = controlToDecayTime(l.ampEnvRelease);
    s.sampleStartMode = std::clamp(l.sampleStartMode, 0, 3);
    s.voiceMode = std::clamp(l.voiceMode, 0, 2);
    s.glide = std::clamp((float) l.glide / 127.0f, 0.0f, 1.0f);
    s.vibratoMode = std::clamp(l.vibratoMode, 0, 5);
    // Steps of 0.1: 12 gives 1.2, 0 and below count as step 1, and anything over 30 stays at 3.0.
    s.vibratoDelay = std::clamp((l.vibratoDelay > 0 ? (float) std::min(l.vibratoDelay, 30) : 1.0f) * 0.1f, 0.1f, 3.0f);
    s.vibratoRate = synthVibratoRate(l.vibratoRate);
    s.vibratoAmount = std::clamp(l.vibratoAmount, 0, 50);
    // The analog branch scales 0..50 to whole steps of 0..127 and drops the fraction: amount 25
    // gives 63, then 63 / 128 * 100 = 49.2. Casting before the division would keep 63.5 steps.
    // Other oscillators take the amount itself, here 25.
    s.vibratoDepth = l.oscIsAnalog != 0 ? (float) (s.vibratoAmount * 127 / 50) / 128.0f * 100.0f : (float) s.vibratoAmount;
    s.lfoWave = std::clamp(l.lfoWave, 0, 4);
    s.lfoTempoSync = l.lfoTempoSync;
    s.lfoRate = controlToModRate((float) l.lfoRate, l.lfoTempoSync != 0, bpm);
    const float lfoAmount = std::clamp((float) l.lfoAmount / 127.0f, 0.0f, 1.0f);
    // Program codes 1, 2 and 3 become destinations 0, 2 and 1. Code 0 also lands on destination 0,
    // so only its zero amount sets it apart from code 1 here; synthValues tells them apart by
    // lfoDestinationCode.
    switch (l.lfoDestination)
    {
        case 1: s.lfoDestination = 0, s.lfoAmount = lfoAmount; break;
        case 2: s.lfoDestination = 2, s.lfoAmount = lfoAmount; break;
        case 3: s.lfoDestination = 1, s.lfoAmount = lfoAmount; break;
        default: s.lfoDestination = 0, s.lfoAmount = 0.0f; break;
    }
    s.arpOn = l.arpOn;
    s.arpTempoSync = l.arpTempoSync;
    s.arpKeySync = l.arpKbSync;
    s.arpMode = std::clamp(l.arpMode, 0, 2);
    s.arpNoteOrder = std::clamp(l.arpDirection, 0, 4);
    s.arpRangeSemitones = controlToIndex48((float) l.arpRange);
    s.arpGateSmoothing = (float) std::clamp(l.arpRange, 0, 127) / 127.0f;
    s.arpRate = controlToStepRate((float) l.arpRate, l.arpTempoSync != 0, bpm);

    auto& f = s.filter;
    f.on = l.filterOn;
    f.type = std::clamp(l.filterType, 0, 5);
    f.cutoff = controlToFrequency((float) l.filterFreq);
    f.resonance = std::clamp((float) l.filterResonance / 127.0f, 0.0f, 1.0f);
    f.keyTrack = std::clamp(l.filterKbTrack, 0, 3);
    f.drive = std::clamp(l.filterDrive, 0, 3);
    f.envAmount = std::clamp((float) l.filterEnvAmount / 127.0f, 0.0f, 1.0f);
    f.envAttack = controlToAttackTime(l.filterEnvAttack);
    f.envDecay = controlToDecayTime(l.filterEnvDecay);
    f.envRelease = controlToDecayTime(l.filterEnvRelease);
    f.velocity = l.filterEnvVelocity;
    f.option = l.filterOption;

    // Morph targets and the bases they move from.
    s.morphTargets[kLevelMorph] = l.levelMorph;
    s.morphTargets[kFilterFreqMorph] = l.filterFreqMorph;
    s.morphTargets[kOscControlMorph] = l.oscControlMorph;
    s.morphTargets[kPanMorph] = l.panMorph;
    s.morphTargets[kFilterResonanceMorph] = l.filterResonanceMorph;
    s.morphTargets[kFilterEnvAmountMorph] = l.filterEnvAmountMorph;
    s.morphTargets[kModEnvAmountMorph] = l.modEnvAmountMorph;
    s.morphTargets[kLfoRateMorph] = l.lfoRateMorph;
    s.morphTargets[kLfoAmountMorph] = l.lfoAmountMorph;
    s.morphTargets[kArpRangeMorph] = l.arpRangeMorph;
    s.morphTargets[kArpRateMorph] = l.arpRateMorph;
    // Kept as raw positions because synthValues adds the morph sum before converting: rate
    // position 40 with a sum of 30 is converted as 70.
    s.lfoRateBase = std::clamp(l.lfoRate, 0, 127);
    s.lfoAmountBase = std::clamp(l.lfoAmount, 0, 127);
    s.lfoDestinationCode = std::clamp(l.lfoDestination, 0, 3);
    s.lfoRateSync = l.lfoTempoSync;
    s.arpRangeBase = std::clamp(l.arpRange, 0, 127);
    s.arpRateBase = std::clamp(l.arpRate, 0, 127);
    s.arpRateSync = l.arpTempoSync;
    s.tempo = std::clamp(tempo, 30, 300);
    return s;
}

// Overwrites the live fields and leaves the rest of r alone, such as transpose, modulation
// envelope times and step masks, so r must already hold those. Values a morph can move come from
// m; reading one from s instead would lose its morph. The level comes in separately, so the caller
// chooses which one the voices get.
void applySynthLayerSettings(NordSynthVoiceParameters& r, const NordLayerSettings& s, float level,
                             const NordMorphedSynthValues& m) noexcept
{
    r.oscillatorKind = s.oscillatorKind;
    r.oscillatorGroup = s.oscillatorGroup;
    r.oscillatorWave = s.oscillatorWave;
    r.oscillatorControl = m.oscillatorControl;
    r.octaveShift = std::clamp(s.octaveShift, -6, 6);
    r.modEnvAmount = m.modEnvAmount;
    r.ampAttack = s.ampAttack;
    r.ampDecay = s.ampDecay;
    r.ampDecayInfinite = s.ampDecayInfinite;
    r.ampSustain = s.ampSustain;
    r.ampRelease = s.ampRelease;
    r.sampleStartMode = s.sampleStartMode;
    // The whole filter comes from m, since a cutoff morph can also switch it on.
    const auto& f = m.filter;
    r.filter.on = f.on;
    r.filter.type = f.type;
    r.filter.cutoff = f.cutoff;
    r.filter.resonance = f.resonance;
    r.filter.keyTrack = f.keyTrack;
    r.filter.drive = f.drive;
    r.filter.envAmount = f.envAmount;
    r.filter.envAttack = f.envAttack;
    r.filter.envDecay = f.envDecay;
    r.filter.envRelease = f.envRelease;
    r.filter.velocity = f.velocity;
    r.filter.bright = f.option;
    r.unisonMode = std::clamp(s.unison, 0, 3);
    r.voiceMode = s.voiceMode;
    r.glide = s.glide;
    r.vibratoMode = s.vibratoMode;
    r.vibratoDelay = s.vibratoDelay;
    r.vibratoRate = s.vibratoRate;
    r.vibratoDepth = s.vibratoDepth;
    r.vibratoAmount = s.vibratoAmount;
    r.lfoWave = s.lfoWave;
    r.lfoDestination = s.lfoDestination;
    r.lfoRate = m.lfoRate;
    r.lfoAmount = m.lfoAmount;
    r.lfoTempoSync = s.lfoTempoSync;
    r.arpOn = s.arpOn;
    r.arpMode = s.arpMode;
    r.arpKeySync = s.arpKeySync;
    r.arpNoteOrder = s.arpNoteOrder;
    r.arpRangeSemitones = m.arpRangeSemitones;
    r.arpRate = m.arpRate;
    r.arpTempoSync = s.arpTempoSync;
    r.arpGateSmoothing = m.arpGateSmoothing;
    r.level = level;
    r.pan = m.pan;
}

// Fills the program-only fields first, then lays the live settings over them. A new field that
// changes live belongs in buildSynthLayerSettings and applySynthLayerSettings, not here.
NordSynthVoiceParameters buildSynthVoiceParameters(const Stage4SynthLayer& l, int tempo) noexcept
{
    using namespace NordSynth;
    NordSynthVoiceParameters r;
    r.transposeSemitones = std::clamp(l.transpose, -24, 24);
    r.fineTuneCents = (float) std::clamp(l.fineTune, -50, 50);
    r.modEnvAttack = controlToAttackTime(l.modEnvAttack);
    r.modEnvDecay = controlToDecayTime(l.modEnvDecay);
    r.modEnvRelease = controlToDecayTime(l.modEnvRelease);
    r.modEnvToPitch = l.modEnvToPitch;
    r.modEnvVelocity = l.modEnvVelocity;
    r.ampVelocityMode = std::clamp(l.ampVelocity, 0, 3);
    r.sampleLayerFlag = l.filterOption;
    r.notePriority = std::clamp(l.notePriority, 0, 2);
    r.lfoShared = 1;
    r.arpPatternOn = l.arpPatternOn;
    r.arpSkipPattern = l.arpOptionB;
    r.arpSteps = std::clamp(l.arpSteps, 2, 16);
    r.arpAccentMask = l.arpAccentMask;
    r.arpStepMask = l.arpStepMask;
    r.arpPanMask = l.arpPanMask;
    r.sustainEnabled = l.sustainPedalOn;
    r.pitchBendEnabled = l.pitchBendOn;
    r.pitchBendRange = std::clamp(l.pitchBendRange, 1, 12);
    // Everything the layer also keeps live comes from its settings, unmorphed.
    const auto settings = buildSynthLayerSettings(l, tempo);
    // Empty sources are all zero, so every morph sum is zero and no target adds anything, even
    // where amounts are set.
    applySynthLayerSettings(r, settings, settings.level, NordLayerMorph::synthValues(settings, {}));
    return r;
}

// Array entries 0 to 2 become points 1 to 3. Both creators use this, so piano and synth layers of
// one program get the same split points.
NordSplitSettings programSplitSettings(const Stage4Program& p) noexcept
{
    NordSplitSettings s;
    s.enabled = p.splitOn;
    s.point1On = p.splitPointOn[0];
    s.point2On = p.splitPointOn[1];
    s.point3On = p.splitPointOn[2];
    s.point1 = p.splitPoint[0];
    s.point2 = p.splitPoint[1];
    s.point3 = p.splitPoint[2];
    s.fade1 = p.splitFade[0];
    s.fade2 = p.splitFade[1];
    s.fade3 = p.splitFade[2];
    return s;
}

std::unique_ptr<NordLayerInstance> createProgramPianoLayer(const Stage4Program& program, int layerIndex,
                                                           std::shared_ptr<const NordPianoBank> bank,
                                                           double sampleRate, int blockSize)
{
    if (layerIndex < 0 || layerIndex >= (int) program.piano.layers.size())
        return {};
    const auto& l = program.piano.layers[(size_t) layerIndex];
    auto layer = NordLayerInstance::createPiano(std::move(bank), buildPianoVoiceParameters(l), sampleRate, blockSize,
                                                program.name, {});
    if (layer == nullptr)
        return {};
    layer->setSplitMask(programSplitSettings(program), l.kbZone);
    // A piano layer gets the level target only; cutoff, oscillator control and pan stay empty.
    layer->setMorphTargets(l.levelMorph, {}, {}, {});
    // Raised last, so the first rendered block rebuilds the voice parameters with split and morphs
    // already in the record.
    layer->markPending();
    return layer;
}

// Takes the voices by value, so the caller gives them up even when the result is empty.
std::unique_ptr<NordLayerInstance> createProgramSynthLayer(const Stage4Program& program, int layerIndex,
                                                           std::unique_ptr<NordSynthLayerVoices> voices,
                                                           double sampleRate, int blockSize)
{
    if (layerIndex < 0 || layerIndex >= (int) program.synth.layers.size())
        return {};
    const auto& l = program.synth.layers[(size_t) layerIndex];
    auto settings = buildSynthLayerSettings(l, program.tempo);
    NordSplitSettings split = programSplitSettings(program);
    // Packed before creation, so the factory receives split, morph targets and filter in one
    // complete record and no setter has to follow.
    settings.splitWord = packSplitWord(split, l.kbZone);
    return NordLayerInstance::createSynth(std::move(voices), settings, l.pitchBendOn != 0, sampleRate, blockSize,
                                          program.name, {});
}
} // namespace tavreldaw::nord
