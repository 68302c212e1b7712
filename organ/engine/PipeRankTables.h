#pragma once

#include "organ/engine/PipeRanks.h"

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
// What the pipe voices read, built from the rank table for one sample rate,
// quality, temperament and tuning: every pipe's frequency and harmonic count,
// the rank normalisers and envelope coefficients, and per rank two sets of
// band-limited wavetables (steady and attack spectrum), one table for every
// harmonic count 1 .. H. About 1.1 MB, fixed size: construct it off the audio
// thread (inside its engine, on the heap).
// Thread contract: build on a controller thread while the owner is out of
// rendering; setTemperament and setEnvelopeOverrides on the audio thread
// between samples (no allocation); reads from the audio thread.
class PipeRankTables
{
public:
    static constexpr int tableSize = 1024;
    static constexpr int sineSize = 8192;
    static constexpr int numRanks = pipe::numRanks;
    static constexpr int maxHarmonics = pipe::maxHarmonics;

    // Everything, for a validated configuration. Overrides in ms, 0 = the
    // rank's own attack or release time.
    void build(double sampleRate, int quality, int temperament, double tuningA, float attackMs, float releaseMs) noexcept;
    // Frequencies and harmonic counts again.
    void setTemperament(int temperament) noexcept;
    // Coefficients, normalisers and harmonic counts again.
    void setEnvelopeOverrides(float attackMs, float releaseMs) noexcept;

    int getLimit() const noexcept { return limit; }
    int getQuality() const noexcept { return quality; }
    double getSampleRate() const noexcept { return sampleRate; }
    float frequency(int r, int key) const noexcept { return frequencies[idx(r)][key & 127]; }
    // Frequency / sample rate: a pipe's phase increment before modulation.
    float baseIncrement(int r, int key) const noexcept { return increments[idx(r)][key & 127]; }
    int harmonics(int r, int key) const noexcept { return counts[idx(r)][key & 127]; }
    float normaliser(int r) const noexcept { return normalisers[idx(r)]; }
    float attackCoefficient(int r) const noexcept { return coefficients[idx(r)].attack; }
    float releaseCoefficient(int r) const noexcept { return coefficients[idx(r)].release; }
    float attackSpectrumDecay(int r) const noexcept { return coefficients[idx(r)].spectrum; }
    float chiffDecay(int r) const noexcept { return coefficients[idx(r)].chiff; }
    // Celeste increment / increment of rank r (1 without a detune).
    float celesteFactor(int r) const noexcept { return coefficients[idx(r)].celeste; }
    // Tables for b = 1 .. H harmonics; b outside that range gives the first.
    const float* steady(int r, int b) const noexcept { return steadyTables[idx(r)][slot(b)].data(); }
    const float* attack(int r, int b) const noexcept { return attackTables[idx(r)][slot(b)].data(); }
    float sine(int i) const noexcept { return sineTable[(std::size_t) (i & (sineSize - 1))]; }

    // One table read at phase x (wrapped once into 0 .. 1): nearest (Eco),
    // linear (Standard) or Catmull-Rom (Ultra).
    static float read(const float* table, float x, int quality) noexcept;

private:
    struct Coefficients
    {
        float attack = 0, release = 0, spectrum = 0, chiff = 0, celeste = 1;
    };
    static std::size_t idx(int r) noexcept { return (std::size_t) (r < 0 ? 0 : r >= numRanks ? numRanks - 1 : r); }
    std::size_t slot(int b) const noexcept { return (std::size_t) (b < 1 || b > limit ? 0 : b - 1); }
    void buildPitch() noexcept;
    void buildCoefficients() noexcept;
    void buildWavetables() noexcept;

    double sampleRate = 48000.0, tuningA = 440.0;
    int quality = 1, temperament = 1, limit = 8;
    float attackOverride = 0, releaseOverride = 0;
    std::array<float, sineSize> sineTable {};
    std::array<std::array<float, 128>, numRanks> frequencies {}, increments {};
    std::array<std::array<std::uint8_t, 128>, numRanks> counts {};
    std::array<float, numRanks> normalisers {};
    std::array<Coefficients, numRanks> coefficients {};
    std::array<std::array<std::array<float, tableSize>, maxHarmonics>, numRanks> steadyTables {}, attackTables {};
};
} // namespace tavreldaw::organ
