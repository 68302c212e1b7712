#pragma once

#include <cstdint>

// Pure translations between the stage keyboard's panel values (0..127, the
// delay time 0..16383) and engineering units: Hz, seconds, linear gains and
// rates. The program mapping, the morphs, the effect settings, the synth
// voices and the panel readouts all use these, so they agree on every value.
// Thread contract: any thread; the tables are constant and built before use.
namespace NordSynth
{
float controlToFrequency(float control) noexcept;
float frequencyToControl(float hz) noexcept;
float controlToGain(float control) noexcept;
float gainToControl(float gain) noexcept;
float controlToAttackTime(int index) noexcept;
// The top step (127) means an endless decay: *hold is set for it when given.
float controlToDecayTime(int index, bool* hold = nullptr) noexcept;
float controlToFreeRate(float control) noexcept;
float controlToModRate(float control, bool synced, float tempo) noexcept;
float controlToStepRate(float control, bool synced, float tempo) noexcept;
int controlToIndex48(float control) noexcept;
float controlToSyncedFxRate(float control, float tempo) noexcept;
float delayControlToSeconds(float control, bool synced, float tempo) noexcept;
float delaySecondsToControl(float seconds) noexcept;
float fxMixFromControl(float control) noexcept;
// Row 0..3 of the velocity sensitivity, velocity 1..127.
float velocityToGain(int row, int velocity) noexcept;

// The 14-bit delay control for each whole millisecond 0..1500.
const int16_t* delayControlTable() noexcept;
} // namespace NordSynth
