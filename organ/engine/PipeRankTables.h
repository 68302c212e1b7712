#pragma once

#include "organ/engine/PipeRanks.h"

#include <array>
#include <cstddef>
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
    // Floats from one wavetable to the next (see steadyTables).
    static constexpr int tableRow = tableSize + 4;
    static constexpr int sineSize = 8192;
    static constexpr int numRanks = pipe::numRanks;
    static constexpr int maxHarmonics = pipe::maxHarmonics;

    PipeRankTables() = default;
    // It keeps pointers into its own tables (steadyOf), which a copy would
    // share with the original.
    PipeRankTables(const PipeRankTables&) = delete;
    PipeRankTables& operator=(const PipeRankTables&) = delete;

    // Everything, for a validated configuration. Overrides in ms, 0 = the
    // rank's own attack or release time.
    void build(double sampleRate, int quality, int temperament, double tuningA, float attackMs,
               float releaseMs) noexcept;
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
    // Per-rank values a voice reads every sample, in one place.
    struct RankCoefficients
    {
        float attack = 0, release = 0; // envelope coefficients
        float spectrum = 0, chiff = 0; // per-sample decays of the attack spectrum and chiff
        float celeste = 1;             // celeste increment / increment (1 without a detune)
        float gain = 0, chiffLevel = 0, wobbleCents = 0;
        bool detuned = false;
    };
    const RankCoefficients& coefficientsOf(int r) const noexcept { return coefficients[idx(r)]; }
    float attackCoefficient(int r) const noexcept { return coefficients[idx(r)].attack; }
    float releaseCoefficient(int r) const noexcept { return coefficients[idx(r)].release; }
    float attackSpectrumDecay(int r) const noexcept { return coefficients[idx(r)].spectrum; }
    float chiffDecay(int r) const noexcept { return coefficients[idx(r)].chiff; }
    float celesteFactor(int r) const noexcept { return coefficients[idx(r)].celeste; }
    // Tables for b = 1 .. H harmonics; b outside that range gives the first.
    // Point tableSize of each holds point 0 again.
    const float* steady(int r, int b) const noexcept { return steadyTables[idx(r)][slot(b)].data(); }
    const float* attack(int r, int b) const noexcept { return attackTables[idx(r)][slot(b)].data(); }
    // steady(r, harmonics(r, key)): the table a pipe reads, found once per
    // pitch and limit rather than at every look.
    const float* steadyOf(int r, int key) const noexcept { return pipeTables[idx(r)][key & 127]; }
    // Bit r set for a rank r with a celeste (RankCoefficients::detuned).
    std::uint32_t detunedRanks() const noexcept { return detunedBits; }
    // How far, in floats, every attack table lies past the steady table of
    // the same rank and harmonic count: the two sets have one shape and sit
    // one after the other, so a loop that holds the steady tables reads the
    // attack ones at a fixed displacement without keeping pointers to them.
    static constexpr std::ptrdiff_t attackDistance() noexcept
    {
        return (std::ptrdiff_t)((offsetof(PipeRankTables, attackTables) - offsetof(PipeRankTables, steadyTables))
                                / sizeof(float));
    }
    float sine(int i) const noexcept { return sineTable[(std::size_t)(i & (sineSize - 1))]; }

    // One table read at phase x (wrapped once into 0 .. 1): nearest (Eco),
    // linear (Standard) or Catmull-Rom (Ultra).
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    static float read(const float* table, float x, int quality) noexcept
    {
        return quality <= 0 ? readAs<0>(table, x) : quality == 1 ? readAs<1>(table, x) : readAs<2>(table, x);
    }
    // The same for a quality known where it is compiled (0, 1 or 2).
    template <int Quality>
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    static float readAs(const float* table, float x) noexcept
    {
        return readAt<Quality>(table, pointAs<Quality>(x));
    }
    // Where a read at phase x falls: found once, it serves every table read at
    // that phase (a voice's steady and attack tables).
    struct Point
    {
        int i = 0;   // the table index at or below the position
        float t = 0; // the position's fraction above it
    };
    template <int Quality>
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    static Point pointAs(float x) noexcept
    {
        if (x >= 1.0f)
            x -= 1.0f;
        else if (x < 0.0f)
            x += 1.0f;
        const float position = x * (float) tableSize;
        const int whole = (int) position; // position >= 0: truncation is floor
        Point p;
        p.i = whole & (tableSize - 1);
        if constexpr (Quality > 0)
            p.t = position - (float) whole;
        return p;
    }
    template <int Quality>
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    static float readAt(const float* table, Point p) noexcept
    {
        const int i = p.i;
        if constexpr (Quality <= 0)
            return table[i];
        const float t = p.t;
        const float y1 = table[i], y2 = table[(i + 1) & (tableSize - 1)];
        if constexpr (Quality == 1)
            return y1 + (y2 - y1) * t;
        const float y0 = table[(i - 1) & (tableSize - 1)], y3 = table[(i + 2) & (tableSize - 1)];
        return y1
               + 0.5f * t * (y2 - y0 + t * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + t * (3.0f * (y1 - y2) + y3 - y0)));
    }

private:
    static std::size_t idx(int r) noexcept { return (std::size_t)(r < 0 ? 0 : r >= numRanks ? numRanks - 1 : r); }
    std::size_t slot(int b) const noexcept { return (std::size_t)(b < 1 || b > limit ? 0 : b - 1); }
    void buildPitch() noexcept;
    void buildCoefficients() noexcept;
    void buildWavetables() noexcept;

    double sampleRate = 48000.0, tuningA = 440.0;
    int quality = 1, temperament = 1, limit = 8;
    float attackOverride = 0, releaseOverride = 0;
    std::array<float, sineSize> sineTable {};
    std::array<std::array<float, 128>, numRanks> frequencies {}, increments {};
    std::array<std::array<std::uint8_t, 128>, numRanks> counts {};
    std::array<std::array<const float*, 128>, numRanks> pipeTables {};
    std::uint32_t detunedBits = 0;
    std::array<float, numRanks> normalisers {};
    std::array<RankCoefficients, numRanks> coefficients {};
    // Each table's points, then a copy of its first point where the one past
    // its last would be, so that a linear read of the last point takes its
    // neighbour by the same two-point load as everywhere else; the rest of
    // the row is padding that keeps every table 16 bytes aligned.
    std::array<std::array<std::array<float, tableRow>, maxHarmonics>, numRanks> steadyTables {}, attackTables {};
};
} // namespace tavreldaw::organ
