#pragma once

#include "nord/engine/synth/osc/NordSynthOscillatorVoice.h"
#include "nord/engine/synth/osc/NordSynthStackOscillator.h"

// Plays the stage keyboard's own single-cycle waves: finds the wave for an
// oscillator selection by its key, picks the band-limited version that suits
// the note, reads it with an eight-tap polyphase kernel (alone or as a stack
// of eight detuned copies) and smooths the result to the host rate. When no
// wave is found the caller plays the additive tables instead.
// Thread contract: the voice set's render thread; no allocation, no lock.
namespace NordSynth
{
// The stage-keyboard wave of selection (kind, group, wave) in the published
// list, or null (no list yet, a selection without a wave, or no such key).
const NordFirmwareWave* lookupFirmwareWave(int kind, int group, int wave) noexcept;
// The same search in a given list (null: none).
const NordFirmwareWave* lookupFirmwareWave(const std::vector<NordFirmwareWave>* list, int kind, int group,
                                           int wave) noexcept;

// Slot 0..127 for a note at `fi` cycles per internal sample (43402.34375 Hz)
// and a wave octave shift.
int waveSlotIndex(float fi, int shift) noexcept;

// One read of a cycle of `length` samples at phase word `phase` (a full cycle
// is 2^32). Reads samples i .. i + 7 of the cycle.
float waveTapSample(const int16_t* samples, uint32_t length, uint32_t phase) noexcept;

// The eight-tap kernel: 512 rows of 8 Q31 coefficients.
const int32_t* waveKernel() noexcept;

// One step of the single voice (stack false) or of the eight-voice stack:
// advances the phase words by `steps` and returns the pair in left/right
// (the single voice gives one sample to both). Nothing sounds without data.
void nextWaveStackSample(bool stack, uint32_t* phaseWords, const uint32_t* steps, const int16_t* slotData,
                         uint32_t slotLength, float gain, const NordSynthStackRecord& record, float& left,
                         float& right) noexcept;

void nextWaveSample(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& voice,
                    const NordFirmwareWave* waveEntry, double increment, float control, bool stack, float& left,
                    float& right) noexcept;
} // namespace NordSynth
