#pragma once

#include <cstdint>
#include <string>

// The catalogue behind a synth voice's oscillator selection (kind, group,
// wave): group and wave counts, the names on the panel's display, the output
// level of every wave, the additive table and stage-keyboard wave key of a
// "Wave" selection, and the FM modulator ratios and start-phase modes.
// Kinds: 0 sample, 1 analog, 2 harmonic FM, 3 inharmonic FM, 4 wave.
// Thread contract: any thread; constant data and pure functions (the texts
// allocate, so the audio thread uses only the numeric queries).
namespace NordSynth
{
inline constexpr int kWaveTableCount = 46;

int oscillatorGroupCount(int kind) noexcept;
int oscillatorWaveCount(int kind, int group) noexcept;
int analogWaveCount(int group) noexcept;
std::string analogOscillatorName(int group, int wave);
std::string getOscillatorDisplayName(int kind, int group, int wave);
int waveTableIndex(int group, int wave) noexcept;
std::string waveDisplayName(int table);
float oscillatorLevel(int kind, int group, int wave) noexcept;

// Names of the wave groups (kind 4) and of the analog groups.
const char* waveGroupName(int group) noexcept;
const char* analogGroupName(int group) noexcept;
// The stage-keyboard wave key of additive table `table` (clamped to 0..45).
const char* waveTableKey(int table) noexcept;
// First additive table of wave group clamp(group, 0, 4) and its size.
int waveGroupStart(int group) noexcept;
int waveGroupSize(int group) noexcept;

// Modulator ratio of the FM kinds: kind 3 gives 2^((clamp(wave, 0, 60) - 12) / 12),
// every other kind the harmonic ratio 0.5, 1, 2, ..., 24 at clamp(wave, 0, 24).
double fmModulatorRatio(int kind, int wave) noexcept;
// The 16-bit start-phase mode word of an FM selection (kind 2 or 3; other
// kinds read as kind 2); group clamped to 0..4, wave to the kind's range.
uint16_t fmPhaseMode(int kind, int group, int wave) noexcept;
} // namespace NordSynth
