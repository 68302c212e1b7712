#pragma once

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
// The eleven pipe ranks of the pipe organ: names, pitch offsets, harmonic
// recipes and voicing, plus the four temperaments and the pitch of a pipe.
// Thread contract: constant data and pure functions; callable from any thread,
// allocation-free.
struct PipeRank
{
    const char* name;
    int offset;                      // semitones from the key
    std::array<float, 12> harmonics; // amplitudes of harmonics 1 .. 12
    float attackMs, releaseMs;
    float attackSpectrumMs; // attack spectrum decays by 60 dB in this time
    float brightness;       // extra weight of the upper harmonics at the attack
    float chiffDecayMs, chiffLevel;
    float wobbleCents; // wind wobble per unit of the voice's wobble
    float gain;
    float detuneCents; // celeste detune, 0 for ranks without one
    float crescendoThreshold, crescendoLevel;
};

namespace pipe
{
inline constexpr int numDivisions = 3;
inline constexpr int numRanks = 11;
inline constexpr int maxHarmonics = 12;
inline constexpr int numTemperaments = 4;

// Rank indices the engine treats specially.
inline constexpr int principal = 0;
inline constexpr int bourdon = 3;
inline constexpr int pedal = 10;

// Quality 0 Eco, 1 Standard, 2 Ultra: highest harmonic kept.
inline constexpr int harmonicLimit(int quality) noexcept
{
    return quality <= 0 ? 4 : quality == 1 ? 8 : 12;
}

const PipeRank& rank(int r) noexcept; // r clamped to 0 .. 10
const char* rankName(int r) noexcept; // "" for r outside 0 .. 10
// Cents added to equal temperament for pitch class p (0 = C) in temperament t.
double temperamentCents(int t, int pitchClass) noexcept;

// Hz of rank r at key k: A x 2^((n - 69 + cents / 100) / 12), n = k + offset.
double pipeFrequency(int r, int key, int temperament, double tuningA) noexcept;
// Harmonics that fit below 0.46 x sampleRate, at most `limit`; 0 = silent pipe.
int harmonicCount(double frequency, double sampleRate, int limit) noexcept;
} // namespace pipe
} // namespace tavreldaw::organ
