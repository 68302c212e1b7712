#pragma once

#include "nord/engine/synth/osc/NordSynthOscillatorVoice.h"

// One record of the detuned oscillator stacks: frequency multipliers, pan
// gains per voice pair (A's left, B's right, A's right, B's left), the output
// level and, for "Multi", the frequency ratio of each pair.
struct NordSynthStackRecord
{
    float detune[16];
    float pan[32];
    float level;
    float pairRatio[3];
};

// The stacked analog groups "Multi" (up to six saws in three pairs) and
// "Super" (up to sixteen detuned saws or fourteen squares, or the eight-voice
// stage-keyboard wave stack with a seven-voice fallback). They spread
// themselves in stereo, so the unison setting picks their spread instead of
// extra voices. Thread contract: the voice set's render thread; the record
// tables are constant.
namespace NordSynth
{
// 24 "Multi" records (wave × 4 + unison), 8 "Super" records (wave × 4 +
// unison) and 4 wave-stack records (one per unison setting).
const NordSynthStackRecord* multiStackRecords() noexcept;
const NordSynthStackRecord* superStackRecords() noexcept;
const NordSynthStackRecord* waveStackRecords() noexcept;

void nextMultiSample(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& voice, double increment,
                     float control, float& left, float& right) noexcept;
void nextSuperSample(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& voice, double increment,
                     float control, float& left, float& right) noexcept;
} // namespace NordSynth
