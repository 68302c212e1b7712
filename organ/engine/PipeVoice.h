#pragma once

#include "organ/engine/OrganRandom.h"
#include "organ/engine/PipeRankTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace tavreldaw::organ
{
// One sounding pipe (division, key, rank): wavetable phase and celeste phase,
// envelope, attack-spectrum blend, chiff, wind wobble and its own generator.
struct PipeVoice
{
    float phase = 0, celestePhase = 0;
    float increment = 0, celesteIncrement = 0; // cycles per sample; 0 = compute at the next sample
    float envelope = 0, attackBlend = 0, chiffEnvelope = 0;
    float wobble = 0, wobbleTarget = 0;
    float chiffLow = 0, chiffBand = 0; // the chiff's high-pass and band states
    std::uint64_t random = 1;          // never 0
    bool active = false;
};
static_assert(sizeof(PipeVoice) <= 64, "a pipe voice fits one cache line");

// What every voice of the engine reads in one sample.
struct PipeVoiceContext
{
    const PipeRankTables* tables = nullptr;
    std::uint64_t seed = 0;
    std::uint64_t sampleCounter = 0;
    int quality = 1;
    bool celesteHeard = true; // Ultra, or Standard below 96 active entries
    float wobbleCoefficient = 0, chiffHighPass = 0, chiffLowPass = 0;
};

// The celeste is heard in Ultra, and in Standard while fewer than 96
// (division, key) entries sound; never in Eco.
inline constexpr bool celesteHeard(int quality, std::uint32_t activeEntries) noexcept
{
    return quality == 2 || (quality == 1 && activeEntries < 96);
}

// What the voices of one division read in one sample.
struct PipeDivisionContext
{
    int division = 0;
    float windCents = 0;     // slow wind noise, pressure and tremulant, in cents
    float tremulantGain = 1; // amplitude factor of the tremulant
};

// The division's pitch offset in cents and tremulant amplitude factor.
inline PipeDivisionContext makeDivisionContext(int division, float slowWindNoise, float windPressure, bool tremEnabled,
                                               float tremDepth, float tremValue) noexcept
{
    PipeDivisionContext d;
    d.division = division;
    d.windCents =
        slowWindNoise * 1.4f + (windPressure - 1.0f) * 34.0f + (tremEnabled ? tremValue * tremDepth * 7.5f : 0.0f);
    d.tremulantGain = tremEnabled ? 1.0f + tremValue * tremDepth * 0.12f : 1.0f;
    return d;
}

// Start phases and generator of a voice: a pure function of the seed,
// division, key, rank and the key's trigger count.
inline void seedPipeVoice(PipeVoice& v, std::uint64_t seed, int division, int key, int rank,
                          std::uint32_t triggerCount) noexcept
{
    const std::uint64_t g = (std::uint64_t) triggerCount ^ ((std::uint64_t)(division + 1) << 52)
                            ^ ((std::uint64_t)(key + 1) << 20) ^ ((std::uint64_t)(rank + 1) << 36) ^ seed;
    v = PipeVoice {};
    v.random = OrganRandom::nonZero(OrganRandom::mix64(g));
    v.phase = (float) OrganRandom::unit53(OrganRandom::mix64(g ^ 0xA0761D6478BD642Full));
    v.celestePhase = (float) OrganRandom::unit53(OrganRandom::mix64(g ^ 0xE7037ED1A0B428DBull));
    if (v.phase >= 1.0f) // a value just below 1 may round up in float
        v.phase = 0.0f;
    if (v.celestePhase >= 1.0f)
        v.celestePhase = 0.0f;
    v.attackBlend = 1.0f;
    v.chiffEnvelope = 1.0f;
    v.active = true;
}

namespace detail
{
// One sample of a pipe voice, made as renderPipeVoice below says. `Settled`:
// the voice is active, its key held at an audible level, its envelope at
// exactly 1 and its attack spectrum and chiff at exactly 0. Steps 2, 3 and 9
// then leave everything as it is (1 + 0 x attack is 1, 0 x decay is 0, no
// chiff), so that form leaves them out and makes only the pitch and the tone.
// Most pipes of a held chord are settled; a separate form keeps the compiler
// from computing the skipped steps anyway as branch-free code.
template <bool Settled, int Quality>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline float pipeVoiceSample(PipeVoice& v, const PipeVoiceContext& c, const PipeDivisionContext& d, int key,
                             int rank, std::uint32_t triggerCount, float level, bool on) noexcept
{
    const PipeRankTables& t = *c.tables;
    const PipeRankTables::RankCoefficients& rc = t.coefficientsOf(rank);

    if constexpr (!Settled)
    {
        // 1. Start.
        if (!v.active)
        {
            if (!on)
                return 0.0f;
            seedPipeVoice(v, c.seed, d.division, key, rank, triggerCount);
        }

        // 2. Envelope.
        const float target = on ? 1.0f : 0.0f;
        v.envelope += (target - v.envelope) * (on ? rc.attack : rc.release);
        if (std::fabs(target - v.envelope) < 1e-6f)
            v.envelope = target;

        // 3. Attack spectrum and chiff decay.
        v.attackBlend *= rc.spectrum;
        if (v.attackBlend < 1e-6f)
            v.attackBlend = 0.0f;
        v.chiffEnvelope *= rc.chiff;
        if (v.chiffEnvelope < 1e-6f)
            v.chiffEnvelope = 0.0f;
    }

    // 4. Wind wobble.
    if ((c.sampleCounter & 63) == 0)
        v.wobbleTarget = OrganRandom::nextNoise24(v.random);
    v.wobble += (v.wobbleTarget - v.wobble) * c.wobbleCoefficient;

    // 5. Pitch, every 16 samples.
    if ((c.sampleCounter & 15) == 0 || v.increment == 0.0f)
    {
        const float cents = d.windCents + v.wobble * rc.wobbleCents;
        const float x = cents * (0.69314718055994530942f / 1200.0f);
        const float ratio = 1.0f + x + x * x * 0.5f + x * x * x * (1.0f / 6.0f);
        v.increment = ratio * t.baseIncrement(rank, key);
        v.celesteIncrement = v.increment * rc.celeste;
    }

    // 6-7. Phases.
    v.phase += v.increment;
    if (v.phase >= 1.0f)
        v.phase -= 1.0f;
    const bool celeste = rc.detuned && Quality > 0;
    if (celeste)
    {
        v.celestePhase += v.celesteIncrement;
        if (v.celestePhase >= 1.0f)
            v.celestePhase -= 1.0f;
    }

    // 8. Tone.
    float tone = 0.0f;
    const int b = t.harmonics(rank, key);
    if (b > 0)
    {
        const float* steady = t.steady(rank, b);
        const float* attack = t.attack(rank, b);
        const bool blend = !Settled && v.attackBlend > 1e-5f;
        const PipeRankTables::Point at = PipeRankTables::pointAs<Quality>(v.phase);
        tone = PipeRankTables::readAt<Quality>(steady, at);
        if (blend)
            tone += (PipeRankTables::readAt<Quality>(attack, at) - tone) * v.attackBlend;
        if (celeste && c.celesteHeard)
        {
            const PipeRankTables::Point atCeleste = PipeRankTables::pointAs<Quality>(v.celestePhase);
            float second = PipeRankTables::readAt<Quality>(steady, atCeleste);
            if (blend)
                second += (PipeRankTables::readAt<Quality>(attack, atCeleste) - second) * v.attackBlend;
            tone = 0.44f * second + 0.56f * tone;
        }
    }

    // 9. Chiff.
    float chiff = 0.0f;
    if (!Settled && v.chiffEnvelope > 1e-6f && rc.chiffLevel > 0.0f && Quality > 0)
    {
        const float u = OrganRandom::nextNoise24(v.random);
        v.chiffLow += (u - v.chiffLow) * c.chiffHighPass;
        v.chiffBand += ((u - v.chiffLow) - v.chiffBand) * c.chiffLowPass;
        chiff = v.chiffEnvelope * v.chiffBand * rc.chiffLevel * (0.65f * v.envelope + 0.35f);
    }

    // 10, 12. Tremulant amplitude and output (the settled form adds its zero
    // chiff too, so a tone of -0 comes out as the full form gives it).
    const float out = (v.envelope * tone + chiff) * rc.gain * level * d.tremulantGain;

    // 11. Finish.
    if (!Settled && !on && v.envelope < 1e-6f && v.chiffEnvelope < 1e-6f)
    {
        const std::uint64_t keep = v.random;
        v = PipeVoice {};
        v.random = keep;
    }
    return out;
}

// Steps 4 and 5 of an active voice's sample at a sample counter that is a
// multiple of 16, taken before that sample is made, so that the stretch
// loops (which neither draw a wobble target nor compute the pitch) can make
// the rest of it: the wobble target drawn where the counter is a multiple of
// 64, and the increments from the wobble after this sample's step, which is
// computed here as pipeVoiceSample computes it and again, by the same
// operation on the same values, by the loop that makes the sample. The voice
// keeps its wobble. Where the pitch comes out as an increment of 0 (which the
// next sample would compute again) nothing is taken and it returns false.
inline bool pipeVoicePitchAhead(PipeVoice& v, const PipeVoiceContext& c, const PipeDivisionContext& d, int key,
                                int rank, bool drawTarget) noexcept
{
    const PipeRankTables& t = *c.tables;
    const PipeRankTables::RankCoefficients& rc = t.coefficientsOf(rank);
    std::uint64_t random = v.random;
    float wobbleTarget = v.wobbleTarget;
    if (drawTarget)
        wobbleTarget = OrganRandom::nextNoise24(random);
    const float wobble = v.wobble + (wobbleTarget - v.wobble) * c.wobbleCoefficient;
    const float cents = d.windCents + wobble * rc.wobbleCents;
    const float x = cents * (0.69314718055994530942f / 1200.0f);
    const float ratio = 1.0f + x + x * x * 0.5f + x * x * x * (1.0f / 6.0f);
    const float increment = ratio * t.baseIncrement(rank, key);
    if (increment == 0.0f)
        return false;
    v.random = random;
    v.wobbleTarget = wobbleTarget;
    v.increment = increment;
    v.celesteIncrement = increment * rc.celeste;
    return true;
}

// The wind wobble's step and the phases' turn of one sample, as every
// stretch loop takes them.
__attribute__((always_inline)) inline void wobbleAndPhases(float& wobble, float wobbleTarget, float wobbleCoefficient, float& phase,
                                                           float increment, float& celestePhase, float celesteIncrement,
                                                           bool celeste) noexcept
{
    wobble += (wobbleTarget - wobble) * wobbleCoefficient;
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
    if (celeste)
    {
        celestePhase += celesteIncrement;
        if (celestePhase >= 1.0f)
            celestePhase -= 1.0f;
    }
}

// Samples `from` .. length-1 of a stretch of a steady voice: active, its key
// held and its rank audible at every one of them, attack spectrum and chiff
// at exactly 0, and an envelope that its step towards 1 leaves as it is
// (exactly 1 for a settled voice; a slow attack can also stop just short of
// it). Steps 2, 3, 9 and 11 then change nothing, as for the settled form
// above, and none of these samples draws a wobble target or recomputes the
// pitch (none has a sample counter that is a multiple of 16, and the voice
// has its increment). Each sample is what pipeVoiceSample makes of it, with
// what does not change over the stretch read once; `level` and
// `tremulantGain` are per sample. Writes each sample to out and its wind
// demand.
template <int Quality>
inline void settledStretch(PipeVoice& v, const PipeVoiceContext& c, int key, int rank, const float* level,
                           const float* tremulantGain, int from, int length, float* out, float* demand) noexcept
{
    const PipeRankTables& t = *c.tables;
    const PipeRankTables::RankCoefficients& rc = t.coefficientsOf(rank);
    const float gain = rc.gain, wobbleCoefficient = c.wobbleCoefficient;
    const bool celeste = rc.detuned && Quality > 0;
    const bool second = celeste && c.celesteHeard;
    const int b = t.harmonics(rank, key);
    const float* const steady = t.steady(rank, b);
    const float increment = v.increment, celesteIncrement = v.celesteIncrement, wobbleTarget = v.wobbleTarget;
    const float envelope = v.envelope;
    float phase = v.phase, celestePhase = v.celestePhase, wobble = v.wobble;
    for (int m = from; m < length; ++m)
    {
        wobbleAndPhases(wobble, wobbleTarget, wobbleCoefficient, phase, increment, celestePhase, celesteIncrement, celeste);
        float tone = 0.0f;
        if (b > 0)
        {
            tone = PipeRankTables::readAs<Quality>(steady, phase);
            if (second)
                tone = 0.44f * PipeRankTables::readAs<Quality>(steady, celestePhase) + 0.56f * tone;
        }
        const float chiff = 0.0f;
        const float s = (envelope * tone + chiff) * gain * level[m] * tremulantGain[m];
        demand[m] = level[m] * envelope * 0.0026f;
        out[m] = s;
    }
    v.phase = phase;
    v.celestePhase = celestePhase;
    v.wobble = wobble;
}

// Samples `from` .. length-1 of a stretch of a voice whose key is held at
// every one of them (`Held`) or at none: active, with its increment, its rank
// audible throughout when held, and none of these samples draws a wobble
// target or recomputes the pitch (as for settledStretch). Its envelope,
// attack spectrum and chiff may still move: a key struck or let go a moment
// ago. Steps 1, 4 and 5 then change nothing, and each sample is what
// pipeVoiceSample<false> makes of it with `on` as `Held`, with what does not
// change over the stretch read once and the voice kept in locals. A released
// voice may finish (step 11), which clears it but for its generator; a held
// one cannot. Writes each sample to out and the wind demand of each sample
// after which the voice is still active; returns the sample at which it
// finished (it is written there, without a demand), or `length` when it
// still sounds.
template <int Quality, bool Held>
inline int keyStretch(PipeVoice& v, const PipeVoiceContext& c, int key, int rank, const float* level,
                      const float* tremulantGain, int from, int length, float* out, float* demand) noexcept
{
    const PipeRankTables& t = *c.tables;
    const PipeRankTables::RankCoefficients& rc = t.coefficientsOf(rank);
    constexpr float target = Held ? 1.0f : 0.0f;
    const float towards = Held ? rc.attack : rc.release, spectrum = rc.spectrum, chiffDecay = rc.chiff, gain = rc.gain;
    const float chiffLevel = rc.chiffLevel, wobbleCoefficient = c.wobbleCoefficient;
    const float highPass = c.chiffHighPass, lowPass = c.chiffLowPass;
    const bool celeste = rc.detuned && Quality > 0;
    const bool second = celeste && c.celesteHeard;
    const bool chiffs = chiffLevel > 0.0f && Quality > 0;
    const int b = t.harmonics(rank, key);
    const float* const steady = t.steady(rank, b);
    const float* const attackTable = t.attack(rank, b);
    const float increment = v.increment, celesteIncrement = v.celesteIncrement, wobbleTarget = v.wobbleTarget;
    float phase = v.phase, celestePhase = v.celestePhase, wobble = v.wobble;
    float envelope = v.envelope, attackBlend = v.attackBlend, chiffEnvelope = v.chiffEnvelope;
    float chiffLow = v.chiffLow, chiffBand = v.chiffBand;
    std::uint64_t random = v.random;
    for (int m = from; m < length; ++m)
    {
        // 2. Envelope (towards 1 held, 0 released).
        envelope += (target - envelope) * towards;
        if (std::fabs(target - envelope) < 1e-6f)
            envelope = target;
        // 3. Attack spectrum and chiff decay.
        attackBlend *= spectrum;
        if (attackBlend < 1e-6f)
            attackBlend = 0.0f;
        chiffEnvelope *= chiffDecay;
        if (chiffEnvelope < 1e-6f)
            chiffEnvelope = 0.0f;
        // 4, 6-7. Wind wobble and phases.
        wobbleAndPhases(wobble, wobbleTarget, wobbleCoefficient, phase, increment, celestePhase, celesteIncrement, celeste);
        // 8. Tone.
        float tone = 0.0f;
        if (b > 0)
        {
            const bool blend = attackBlend > 1e-5f;
            const PipeRankTables::Point at = PipeRankTables::pointAs<Quality>(phase);
            tone = PipeRankTables::readAt<Quality>(steady, at);
            if (blend)
                tone += (PipeRankTables::readAt<Quality>(attackTable, at) - tone) * attackBlend;
            if (second)
            {
                const PipeRankTables::Point atCeleste = PipeRankTables::pointAs<Quality>(celestePhase);
                float other = PipeRankTables::readAt<Quality>(steady, atCeleste);
                if (blend)
                    other += (PipeRankTables::readAt<Quality>(attackTable, atCeleste) - other) * attackBlend;
                tone = 0.44f * other + 0.56f * tone;
            }
        }
        // 9. Chiff.
        float chiff = 0.0f;
        if (chiffs && chiffEnvelope > 1e-6f)
        {
            const float u = OrganRandom::nextNoise24(random);
            chiffLow += (u - chiffLow) * highPass;
            chiffBand += ((u - chiffLow) - chiffBand) * lowPass;
            chiff = chiffEnvelope * chiffBand * chiffLevel * (0.65f * envelope + 0.35f);
        }
        // 10, 12.
        const float s = (envelope * tone + chiff) * gain * level[m] * tremulantGain[m];
        out[m] = s;
        // 11. Finish (a held voice is on, so it cannot).
        if (!Held && envelope < 1e-6f && chiffEnvelope < 1e-6f)
        {
            v = PipeVoice {};
            v.random = random;
            return m;
        }
        demand[m] = level[m] * envelope * 0.0026f;
    }
    v.phase = phase;
    v.celestePhase = celestePhase;
    v.wobble = wobble;
    v.envelope = envelope;
    v.attackBlend = attackBlend;
    v.chiffEnvelope = chiffEnvelope;
    v.chiffLow = chiffLow;
    v.chiffBand = chiffBand;
    v.random = random;
    return length;
}


// One voice's run for the four-lane form below: the voice (its state read at
// the run's first sample and written back after it), its key and rank,
// whether its key is held throughout the run, the sample from which it is
// released (the run's start for a key released throughout, its end for one
// held throughout: a key held at the start may be let go within the run,
// never pressed again), its rank's levels (sixteen, a whole stretch's), where
// its samples and wind demands go, and (out) the sample at which it finished,
// or the run's end.
struct PipeLaneJob
{
    PipeVoice* voice = nullptr;
    const float* level = nullptr;
    float* out = nullptr;
    float* demand = nullptr;
    int key = 0, rank = 0;
    bool held = false;
    int releasedFrom = 0;
    int end = 0;
};

// Row q (0 .. 2) of a voice's floats, in the order PipeVoice lays them out:
// phase, celeste phase and the two increments; envelope, attack blend, chiff
// envelope and wobble; wobble target, the chiff's two states and the padding
// before the generator.
static_assert(offsetof(PipeVoice, phase) == 0 && offsetof(PipeVoice, celesteIncrement) == 12
                  && offsetof(PipeVoice, envelope) == 16 && offsetof(PipeVoice, wobble) == 28
                  && offsetof(PipeVoice, wobbleTarget) == 32 && offsetof(PipeVoice, chiffBand) == 40
                  && offsetof(PipeVoice, random) == 48,
              "the lanes read a voice's floats as three rows of four");
__attribute__((always_inline)) inline __m128 pipeVoiceRow(const PipeVoice* v, int q) noexcept
{
    return _mm_loadu_ps(reinterpret_cast<const float*>(v) + 4 * q);
}

// Row q (0 or 1) of a rank's coefficients, in the order RankCoefficients
// lays them out: attack, release, spectrum and chiff decays; celeste factor,
// gain, chiff level and wobble depth.
static_assert(offsetof(PipeRankTables::RankCoefficients, attack) == 0
                  && offsetof(PipeRankTables::RankCoefficients, release) == 4
                  && offsetof(PipeRankTables::RankCoefficients, spectrum) == 8
                  && offsetof(PipeRankTables::RankCoefficients, chiff) == 12
                  && offsetof(PipeRankTables::RankCoefficients, celeste) == 16
                  && offsetof(PipeRankTables::RankCoefficients, gain) == 20
                  && offsetof(PipeRankTables::RankCoefficients, chiffLevel) == 24
                  && offsetof(PipeRankTables::RankCoefficients, wobbleCents) == 28,
              "the lanes read a rank's coefficients as two rows of four");
__attribute__((always_inline)) inline __m128 rankCoefficientRow(const PipeRankTables::RankCoefficients& rc,
                                                                int q) noexcept
{
    return _mm_loadu_ps(reinterpret_cast<const float*>(&rc) + 4 * q);
}

__attribute__((always_inline)) inline __m128 pipeLaneSelect(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// pointAs for four phases at once: the same wrap, truncation and fraction.
struct PipeLanePoint
{
    int i[4];
    __m128 t;
};

// `InRange`: every lane is known to lie in 0 .. 1 (see pipeLanesInRange),
// where the wrap changes nothing.
template <int Quality, bool InRange = false>
__attribute__((always_inline)) inline PipeLanePoint pipeLanePoint(__m128 x) noexcept
{
    const __m128 one = _mm_set1_ps(1.0f);
    // A turned phase lies in 0 .. 1 already but for a rounding at the edge.
    if (!InRange && _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(x, _mm_setzero_ps()), _mm_cmplt_ps(x, one))) != 0xF)
    {
        const __m128 below = _mm_sub_ps(x, one), above = _mm_add_ps(x, one);
        x = pipeLaneSelect(_mm_cmpge_ps(x, one), below, pipeLaneSelect(_mm_cmplt_ps(x, _mm_setzero_ps()), above, x));
    }
    const __m128 position = _mm_mul_ps(x, _mm_set1_ps((float) PipeRankTables::tableSize));
    const __m128i whole = _mm_cvttps_epi32(position);
    const __m128i last = _mm_set1_epi32(PipeRankTables::tableSize - 1);
    const __m128i at = _mm_and_si128(whole, last);
    PipeLanePoint p;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p.i), at);
    if constexpr (Quality > 0)
        p.t = _mm_sub_ps(position, _mm_cvtepi32_ps(whole));
    else
        p.t = _mm_setzero_ps();
    return p;
}

// readAt for four lanes, each from its own table, in the scalar form's order
// of operations. Linear reads take each lane's two neighbouring points in
// one load: the last point's neighbour, the first, is copied past it in
// every table (see PipeRankTables::tableRow). `Shift`: each lane reads the
// table that far (in floats) past its own, as the attack tables lie past the
// steady ones (a constant the loads take as their displacement).
template <int Quality, std::ptrdiff_t Shift = 0>
__attribute__((always_inline)) inline __m128 pipeLaneRead(const float* const (&tables)[4], const PipeLanePoint& p) noexcept
{
    constexpr int wrap = PipeRankTables::tableSize - 1;
    const float* const table[4] = { tables[0] + Shift, tables[1] + Shift, tables[2] + Shift, tables[3] + Shift };
    const int(&i)[4] = p.i;
    const __m128 t = p.t;
    if constexpr (Quality == 1)
    {
        // Each lane's point and the one after it.
        const __m128 front = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(table[0] + i[0])),
                                          reinterpret_cast<const __m64*>(table[1] + i[1]));
        const __m128 back = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(table[2] + i[2])),
                                         reinterpret_cast<const __m64*>(table[3] + i[3]));
        const __m128 y1 = _mm_shuffle_ps(front, back, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 y2 = _mm_shuffle_ps(front, back, _MM_SHUFFLE(3, 1, 3, 1));
        return _mm_add_ps(y1, _mm_mul_ps(_mm_sub_ps(y2, y1), t));
    }
    const __m128 y1 = _mm_setr_ps(table[0][i[0]], table[1][i[1]], table[2][i[2]], table[3][i[3]]);
    if constexpr (Quality <= 0)
        return y1;
    const __m128 y2 = _mm_setr_ps(table[0][(i[0] + 1) & wrap], table[1][(i[1] + 1) & wrap],
                                  table[2][(i[2] + 1) & wrap], table[3][(i[3] + 1) & wrap]);
    const __m128 y0 = _mm_setr_ps(table[0][(i[0] - 1) & wrap], table[1][(i[1] - 1) & wrap],
                                  table[2][(i[2] - 1) & wrap], table[3][(i[3] - 1) & wrap]);
    const __m128 y3 = _mm_setr_ps(table[0][(i[0] + 2) & wrap], table[1][(i[1] + 2) & wrap],
                                  table[2][(i[2] + 2) & wrap], table[3][(i[3] + 2) & wrap]);
    // y1 + 0.5 t (y2 - y0 + t (2 y0 - 5 y1 + 4 y2 - y3 + t (3 (y1 - y2) + y3 - y0)))
    const __m128 inner = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(3.0f), _mm_sub_ps(y1, y2)), y3), y0);
    const __m128 middle = _mm_add_ps(
        _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), y0), _mm_mul_ps(_mm_set1_ps(5.0f), y1)),
                              _mm_mul_ps(_mm_set1_ps(4.0f), y2)),
                   y3),
        _mm_mul_ps(t, inner));
    const __m128 outer = _mm_add_ps(_mm_sub_ps(y2, y0), _mm_mul_ps(t, middle));
    return _mm_add_ps(y1, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), t), outer));
}

// One xorshift64* step for the two generators of `state` where `draws` is
// set (all 64 bits of a lane), the others kept; returns the top 24 bits of
// each drawn product (in the low half of its lane), as nextNoise24 takes them.
__attribute__((always_inline)) inline __m128i pipeLaneNoise(__m128i& state, __m128i draws) noexcept
{
    __m128i s = state;
    s = _mm_xor_si128(s, _mm_srli_epi64(s, 12));
    s = _mm_xor_si128(s, _mm_slli_epi64(s, 25));
    s = _mm_xor_si128(s, _mm_srli_epi64(s, 27));
    state = _mm_or_si128(_mm_and_si128(draws, s), _mm_andnot_si128(draws, state));
    // s times 0x2545F4914F6CDD1D modulo 2^64: low x low, and the two cross
    // products, whose low 32 bits land in the high half.
    const __m128i low = _mm_set1_epi64x(0x4F6CDD1Dll), high = _mm_set1_epi64x(0x2545F491ll);
    const __m128i cross = _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(s, 32), low), _mm_mul_epu32(s, high));
    const __m128i product = _mm_add_epi64(_mm_mul_epu32(s, low), _mm_slli_epi64(cross, 32));
    return _mm_srli_epi64(product, 40);
}

// Whether the four voices' phases and increments (celeste ones too) all lie
// in 0 .. 1 (at or above 0, below 1). Then every phase stays there through
// any run: a phase p and an increment i below 1 sum, rounded, to at most
// 2 - 2^-23 (the largest float below 1 is 1 - 2^-24, and floats from 1 to 2
// lie 2^-23 apart), and the 1 taken off a sum from 1 up leaves it exact, so
// the reads' wrap (pipeLanePoint) never moves one.
__attribute__((always_inline)) inline bool pipeLanesInRange(PipeLaneJob* const (&jobs)[4]) noexcept
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int lane = 0; lane < 4; ++lane)
    {
        const __m128 row = pipeVoiceRow(jobs[lane]->voice, 0);
        inside = _mm_and_ps(inside, _mm_and_ps(_mm_cmpge_ps(row, zero), _mm_cmplt_ps(row, one)));
    }
    return _mm_movemask_ps(inside) == 0xF;
}

// Four voices' runs over samples from .. length-1 at once, one voice per
// lane: each lane makes, operation for operation, what keyStretch makes of
// its voice with `Held` as the job says at each sample (held before the
// job's releasedFrom, released from there on; what is per rank or per key per
// lane, the tests per lane as masks, the table reads per lane), and writes
// its samples and demands to the job's own buffers; a lane whose released
// voice finishes stops there as keyStretch does. `Settled`: every voice is
// held and steady as settledStretch needs, and the lanes make what that form
// makes. `Quiet`: no voice has an attack spectrum or a chiff left (both at
// exactly 0, where their decays keep them), so the lanes leave out steps 3
// and 9 and the attack-table reads, which would change nothing: a quiet
// voice's samples are those of the full form. The caller sums the voices'
// samples afterwards in its own order.
// `InRange`: pipeLanesInRange holds for the four voices, and the phases'
// wrap before the reads is left out. `Held`: every key is held through the
// run (each job's releasedFrom at or past its end), so that the lanes leave
// out the choice between the held and the released step and the finish,
// which then change nothing. `Detuned`: a lane's rank may have a celeste;
// where none has, the celeste phases' turn (which then leaves every lane's as
// it is) and the second reads are left out.
template <int Quality, bool Settled, bool Quiet = false, bool InRange = false, bool Held = false, bool Detuned = true>
__attribute__((always_inline)) inline void pipeStretchLanes(PipeLaneJob* const (&jobs)[4], const PipeVoiceContext& c, const float* tremulantGain,
                             int from, int length) noexcept
{
    const PipeRankTables& t = *c.tables;
    // Each lane's rank coefficients come as two rows of four (see
    // rankCoefficientRow), turned into a register per coefficient: filling
    // small arrays lane by lane instead made the compiler merge them through
    // the stack, which cost more than the rest of the setup together.
    const PipeRankTables::RankCoefficients* rc[4];
    const float* steady[4];
    const float* level[4];
    float* out[4];
    float* demand[4];
    std::uint64_t random[4];
    int b[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        const PipeLaneJob& job = *jobs[lane];
        rc[lane] = &t.coefficientsOf(job.rank);
        b[lane] = t.harmonics(job.rank, job.key);
        steady[lane] = t.steadyOf(job.rank, job.key);
        level[lane] = job.level;
        out[lane] = job.out;
        demand[lane] = job.demand;
        jobs[lane]->end = length;
    }
    const auto maskOf = [](const std::uint32_t(&m)[4]) {
        return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(m)));
    };
    __m128 attackV = rankCoefficientRow(*rc[0], 0), releaseV = rankCoefficientRow(*rc[1], 0);
    __m128 spectrumV = rankCoefficientRow(*rc[2], 0), chiffDecayV = rankCoefficientRow(*rc[3], 0);
    _MM_TRANSPOSE4_PS(attackV, releaseV, spectrumV, chiffDecayV);
    __m128 celesteFactorV = rankCoefficientRow(*rc[0], 1), gainV = rankCoefficientRow(*rc[1], 1);
    __m128 chiffLevelV = rankCoefficientRow(*rc[2], 1), wobbleCentsV = rankCoefficientRow(*rc[3], 1);
    _MM_TRANSPOSE4_PS(celesteFactorV, gainV, chiffLevelV, wobbleCentsV);
    (void) celesteFactorV;
    (void) wobbleCentsV;
    const __m128 celesteM = Quality > 0 ? _mm_castsi128_ps(_mm_setr_epi32(-(int) rc[0]->detuned, -(int) rc[1]->detuned,
                                                                         -(int) rc[2]->detuned, -(int) rc[3]->detuned))
                                        : _mm_setzero_ps();
    const __m128 secondM = c.celesteHeard ? celesteM : _mm_setzero_ps();
    const bool anySecond = Detuned && _mm_movemask_ps(secondM) != 0;
    const __m128 chiffsM = Quality > 0 ? _mm_cmpgt_ps(chiffLevelV, _mm_setzero_ps()) : _mm_setzero_ps();
    const __m128 toneM = _mm_castsi128_ps(
        _mm_cmpgt_epi32(_mm_setr_epi32(b[0], b[1], b[2], b[3]), _mm_setzero_si128()));
    const __m128i releasedFromV =
        _mm_setr_epi32(jobs[0]->releasedFrom, jobs[1]->releasedFrom, jobs[2]->releasedFrom, jobs[3]->releasedFrom);
    // The voices' floats, three rows of four in each voice, turned into a
    // register per field (and back at the end).
    __m128 phaseV = pipeVoiceRow(jobs[0]->voice, 0), celestePhaseV = pipeVoiceRow(jobs[1]->voice, 0);
    __m128 incrementRow = pipeVoiceRow(jobs[2]->voice, 0), celesteIncrementRow = pipeVoiceRow(jobs[3]->voice, 0);
    _MM_TRANSPOSE4_PS(phaseV, celestePhaseV, incrementRow, celesteIncrementRow);
    __m128 envelopeV = pipeVoiceRow(jobs[0]->voice, 1), attackBlendV = pipeVoiceRow(jobs[1]->voice, 1);
    __m128 chiffEnvelopeV = pipeVoiceRow(jobs[2]->voice, 1), wobbleV = pipeVoiceRow(jobs[3]->voice, 1);
    _MM_TRANSPOSE4_PS(envelopeV, attackBlendV, chiffEnvelopeV, wobbleV);
    __m128 wobbleTargetRow = pipeVoiceRow(jobs[0]->voice, 2), chiffLowV = pipeVoiceRow(jobs[1]->voice, 2);
    __m128 chiffBandV = pipeVoiceRow(jobs[2]->voice, 2), paddingV = pipeVoiceRow(jobs[3]->voice, 2);
    _MM_TRANSPOSE4_PS(wobbleTargetRow, chiffLowV, chiffBandV, paddingV);
    const __m128 incrementV = incrementRow, celesteIncrementV = celesteIncrementRow, wobbleTargetV = wobbleTargetRow;
    const __m128 wobbleCoefficient = _mm_set1_ps(c.wobbleCoefficient);
    const __m128 highPass = _mm_set1_ps(c.chiffHighPass), lowPass = _mm_set1_ps(c.chiffLowPass);
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), tiny = _mm_set1_ps(1e-6f);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    // The samples and demands by sample, a lane each: those before `from`
    // as the buffers have them, those past the stretch 0.
    __m128 sampleRows[16], demandRows[16];
    // The four ranks' levels by sample, a lane each, turned four samples at a
    // time (each job's levels are a whole stretch's sixteen), up to the
    // stretch's end.
    __m128 levelRows[16];
    for (int quarter = 0; quarter < length; quarter += 4)
    {
        __m128 l0 = _mm_loadu_ps(level[0] + quarter), l1 = _mm_loadu_ps(level[1] + quarter);
        __m128 l2 = _mm_loadu_ps(level[2] + quarter), l3 = _mm_loadu_ps(level[3] + quarter);
        _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
        levelRows[quarter] = l0;
        levelRows[quarter + 1] = l1;
        levelRows[quarter + 2] = l2;
        levelRows[quarter + 3] = l3;
    }
    for (int m = 0; m < from; ++m)
    {
        sampleRows[m] = _mm_setr_ps(out[0][m], out[1][m], out[2][m], out[3][m]);
        demandRows[m] = _mm_setr_ps(demand[0][m], demand[1][m], demand[2][m], demand[3][m]);
    }
    for (int m = length; m < 16; ++m)
        sampleRows[m] = demandRows[m] = _mm_setzero_ps();
    alignas(16) std::uint32_t aliveLanes[4] = { ~0u, ~0u, ~0u, ~0u };
    __m128 aliveM = maskOf(aliveLanes);
    int alive = 0xF;
    __m128i random01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&jobs[0]->voice->random)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&jobs[1]->voice->random)));
    __m128i random23 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&jobs[2]->voice->random)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&jobs[3]->voice->random)));
    for (int m = from; m < length; ++m)
    {
        // The lanes whose key is held at this sample.
        const __m128 heldM = Held ? _mm_castsi128_ps(_mm_set1_epi32(-1))
                                  : _mm_castsi128_ps(_mm_cmpgt_epi32(releasedFromV, _mm_set1_epi32(m)));
        if constexpr (!Settled)
        {
            // 2. Envelope (towards 1 held, 0 released).
            const __m128 targetV = Held ? one : _mm_and_ps(heldM, one);
            const __m128 towardsV = Held ? attackV : pipeLaneSelect(heldM, attackV, releaseV);
            envelopeV = _mm_add_ps(envelopeV, _mm_mul_ps(_mm_sub_ps(targetV, envelopeV), towardsV));
            const __m128 distance = _mm_andnot_ps(signBit, _mm_sub_ps(targetV, envelopeV));
            envelopeV = pipeLaneSelect(_mm_cmplt_ps(distance, tiny), targetV, envelopeV);
        }
        if constexpr (!Settled && !Quiet)
        {
            // 3. Attack spectrum and chiff decay.
            attackBlendV = _mm_mul_ps(attackBlendV, spectrumV);
            attackBlendV = _mm_andnot_ps(_mm_cmplt_ps(attackBlendV, tiny), attackBlendV);
            chiffEnvelopeV = _mm_mul_ps(chiffEnvelopeV, chiffDecayV);
            chiffEnvelopeV = _mm_andnot_ps(_mm_cmplt_ps(chiffEnvelopeV, tiny), chiffEnvelopeV);
        }
        // 4, 6-7. Wind wobble and phases.
        wobbleV = _mm_add_ps(wobbleV, _mm_mul_ps(_mm_sub_ps(wobbleTargetV, wobbleV), wobbleCoefficient));
        phaseV = _mm_add_ps(phaseV, incrementV);
        // Less 1 where it reached 1, less +0 (which changes nothing) elsewhere.
        phaseV = _mm_sub_ps(phaseV, _mm_and_ps(_mm_cmpge_ps(phaseV, one), one));
        if (Quality > 0 && Detuned)
        {
            __m128 turned = _mm_add_ps(celestePhaseV, celesteIncrementV);
            turned = _mm_sub_ps(turned, _mm_and_ps(_mm_cmpge_ps(turned, one), one));
            celestePhaseV = pipeLaneSelect(celesteM, turned, celestePhaseV);
        }
        // 8. Tone.
        const PipeLanePoint at = pipeLanePoint<Quality, InRange>(phaseV);
        __m128 tone = pipeLaneRead<Quality>(steady, at);
        __m128 blend = zero;
        bool anyBlend = false;
        if constexpr (!Settled && !Quiet)
        {
            blend = _mm_cmpgt_ps(attackBlendV, _mm_set1_ps(1e-5f));
            anyBlend = _mm_movemask_ps(blend) != 0;
            if (anyBlend)
            {
                const __m128 other = pipeLaneRead<Quality, PipeRankTables::attackDistance()>(steady, at);
                tone = pipeLaneSelect(blend, _mm_add_ps(tone, _mm_mul_ps(_mm_sub_ps(other, tone), attackBlendV)),
                                      tone);
            }
        }
        if (anySecond)
        {
            const PipeLanePoint atCeleste = pipeLanePoint<Quality, InRange>(celestePhaseV);
            __m128 other = pipeLaneRead<Quality>(steady, atCeleste);
            if (anyBlend)
            {
                const __m128 spectrumRead = pipeLaneRead<Quality, PipeRankTables::attackDistance()>(steady, atCeleste);
                other = pipeLaneSelect(
                    blend, _mm_add_ps(other, _mm_mul_ps(_mm_sub_ps(spectrumRead, other), attackBlendV)), other);
            }
            tone = pipeLaneSelect(
                secondM,
                _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.44f), other), _mm_mul_ps(_mm_set1_ps(0.56f), tone)), tone);
        }
        tone = _mm_and_ps(toneM, tone);
        // 9. Chiff.
        __m128 chiff = zero;
        if constexpr (!Settled && !Quiet)
        {
            const __m128 chiffs = _mm_and_ps(chiffsM, _mm_cmpgt_ps(chiffEnvelopeV, tiny));
            const int chiffing = _mm_movemask_ps(chiffs) & alive;
            if (chiffing != 0)
            {
                // OrganRandom::nextNoise24 of each lane that draws, two lanes
                // to a register: the generator's step, the low 64 bits of its
                // product (from 32-bit halves) and their top 24 bits, exactly
                // as a float.
                const __m128i draws = _mm_castps_si128(_mm_and_ps(chiffs, aliveM));
                const __m128i u01 = pipeLaneNoise(random01, _mm_unpacklo_epi32(draws, draws));
                const __m128i u23 = pipeLaneNoise(random23, _mm_unpackhi_epi32(draws, draws));
                const __m128 uV = _mm_sub_ps(
                    _mm_mul_ps(_mm_cvtepi32_ps(_mm_castps_si128(_mm_shuffle_ps(
                                   _mm_castsi128_ps(u01), _mm_castsi128_ps(u23), _MM_SHUFFLE(2, 0, 2, 0)))),
                               _mm_set1_ps(0x1.0p-23f)),
                    one);
                const __m128 chiffsV = chiffs;
                const __m128 low = _mm_add_ps(chiffLowV, _mm_mul_ps(_mm_sub_ps(uV, chiffLowV), highPass));
                const __m128 band =
                    _mm_add_ps(chiffBandV, _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(uV, low), chiffBandV), lowPass));
                chiffLowV = pipeLaneSelect(chiffsV, low, chiffLowV);
                chiffBandV = pipeLaneSelect(chiffsV, band, chiffBandV);
                const __m128 voiced = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.65f), envelopeV), _mm_set1_ps(0.35f));
                chiff = _mm_and_ps(chiffsV,
                                   _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(chiffEnvelopeV, chiffBandV), chiffLevelV), voiced));
            }
        }
        // 10, 12.
        const __m128 levelV = levelRows[m];
        const __m128 s = _mm_mul_ps(
            _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(envelopeV, tone), chiff), gainV), levelV),
            _mm_set1_ps(tremulantGain[m]));
        const __m128 demandV = _mm_mul_ps(_mm_mul_ps(levelV, envelopeV), _mm_set1_ps(0.0026f));
        // A finished lane gives 0 from the sample after it finished (its
        // demand there is not read: it did not sound).
        sampleRows[m] = _mm_and_ps(aliveM, s);
        demandRows[m] = demandV;
        // 11. Finish (a held voice is on, so it cannot).
        if constexpr (!Settled && !Held)
        {
            const int finishing =
                _mm_movemask_ps(_mm_and_ps(_mm_andnot_ps(heldM, aliveM),
                                           _mm_and_ps(_mm_cmplt_ps(envelopeV, tiny), _mm_cmplt_ps(chiffEnvelopeV, tiny))));
            if (finishing != 0)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(random), random01);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(random + 2), random23);
                for (int lane = 0; lane < 4; ++lane)
                    if ((finishing >> lane) & 1)
                    {
                        PipeLaneJob& job = *jobs[lane];
                        *job.voice = PipeVoice {};
                        job.voice->random = random[lane];
                        job.end = m;
                        aliveLanes[lane] = 0u;
                    }
                alive &= ~finishing;
                aliveM = maskOf(aliveLanes);
                if (alive == 0)
                {
                    for (int rest = m + 1; rest < length; ++rest)
                        sampleRows[rest] = demandRows[rest] = zero;
                    break;
                }
            }
        }
    }
    // Each lane's samples and demands into its own buffers, four samples at
    // a time.
    for (int quarter = 0; quarter < 16; quarter += 4)
    {
        __m128 s0 = sampleRows[quarter], s1 = sampleRows[quarter + 1], s2 = sampleRows[quarter + 2],
               s3 = sampleRows[quarter + 3];
        __m128 d0 = demandRows[quarter], d1 = demandRows[quarter + 1], d2 = demandRows[quarter + 2],
               d3 = demandRows[quarter + 3];
        _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
        _MM_TRANSPOSE4_PS(d0, d1, d2, d3);
        _mm_storeu_ps(out[0] + quarter, s0);
        _mm_storeu_ps(out[1] + quarter, s1);
        _mm_storeu_ps(out[2] + quarter, s2);
        _mm_storeu_ps(out[3] + quarter, s3);
        _mm_storeu_ps(demand[0] + quarter, d0);
        _mm_storeu_ps(demand[1] + quarter, d1);
        _mm_storeu_ps(demand[2] + quarter, d2);
        _mm_storeu_ps(demand[3] + quarter, d3);
    }
    if (alive == 0)
        return;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(random), random01);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(random + 2), random23);
    // The rows back (the fields a form leaves as they were go back as they
    // came), for the lanes still sounding.
    __m128 row0[4] = { phaseV, celestePhaseV, incrementRow, celesteIncrementRow };
    __m128 row1[4] = { envelopeV, attackBlendV, chiffEnvelopeV, wobbleV };
    __m128 row2[4] = { wobbleTargetRow, chiffLowV, chiffBandV, paddingV };
    _MM_TRANSPOSE4_PS(row0[0], row0[1], row0[2], row0[3]);
    _MM_TRANSPOSE4_PS(row1[0], row1[1], row1[2], row1[3]);
    _MM_TRANSPOSE4_PS(row2[0], row2[1], row2[2], row2[3]);
    for (int lane = 0; lane < 4; ++lane)
    {
        if (((alive >> lane) & 1) == 0)
            continue;
        PipeVoice& v = *jobs[lane]->voice;
        float* const floats = reinterpret_cast<float*>(&v);
        _mm_storeu_ps(floats, row0[lane]);
        _mm_storeu_ps(floats + 4, row1[lane]);
        _mm_storeu_ps(floats + 8, row2[lane]);
        if constexpr (!Settled)
            v.random = random[lane];
    }
}
// Whether every key of the four runs is held through to the stretch's end
// (each job's releasedFrom at or past it).
__attribute__((always_inline)) inline bool pipeLanesHeld(PipeLaneJob* const (&jobs)[4], int length) noexcept
{
    return std::min(std::min(jobs[0]->releasedFrom, jobs[1]->releasedFrom),
                    std::min(jobs[2]->releasedFrom, jobs[3]->releasedFrom))
           >= length;
}

// The form of pipeStretchLanes, neither settled nor wrapping the phases,
// for four runs that pipeLanesInRange has passed: the held one where
// pipeLanesHeld says so, and the one without celeste where no lane's rank is
// detuned (most groups of four, whose phases would turn a celeste for none).
template <int Quality, bool Quiet>
__attribute__((always_inline)) inline void pipeStretchLanesInRange(PipeLaneJob* const (&jobs)[4],
                                                                   const PipeVoiceContext& c,
                                                                   const float* tremulantGain, int from,
                                                                   int length) noexcept
{
    // (A job's rank is one of the ranks, 0 .. numRanks - 1.)
    const std::uint32_t detunedRanks = c.tables->detunedRanks();
    const bool detuned = (((detunedRanks >> jobs[0]->rank) | (detunedRanks >> jobs[1]->rank)
                           | (detunedRanks >> jobs[2]->rank) | (detunedRanks >> jobs[3]->rank))
                          & 1u)
                         != 0;
    if (pipeLanesHeld(jobs, length))
    {
        if (detuned)
            pipeStretchLanes<Quality, false, Quiet, true, true>(jobs, c, tremulantGain, from, length);
        else
            pipeStretchLanes<Quality, false, Quiet, true, true, false>(jobs, c, tremulantGain, from, length);
    }
    else if (detuned)
        pipeStretchLanes<Quality, false, Quiet, true>(jobs, c, tremulantGain, from, length);
    else
        pipeStretchLanes<Quality, false, Quiet, true, false, false>(jobs, c, tremulantGain, from, length);
}
} // namespace detail

// One sample of a pipe voice at `level` (the rank's effective level); starts
// the voice when the key is held and the level is audible, and clears it when
// it has died away. Returns the sample (0 for a voice that neither sounds nor
// starts). `Quality` is the context's quality (0, 1 or 2), fixed where the
// engine's loop is compiled so that no sample tests it.
// Thread contract: audio thread; allocation-free.
// Always inlined into the division's loop: it runs for every sounding pipe at
// every sample, and as a call it spent a good part of its time passing and
// reloading what the loop already holds.
template <int Quality>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline float renderPipeVoiceAs(PipeVoice& v, const PipeVoiceContext& c, const PipeDivisionContext& d, int key,
                               int rank, std::uint32_t triggerCount, float level, bool keyHeld) noexcept
{
    const bool on = keyHeld && level > 1e-6f;
    if (on && v.active && v.envelope == 1.0f && v.attackBlend == 0.0f && v.chiffEnvelope == 0.0f)
        return detail::pipeVoiceSample<true, Quality>(v, c, d, key, rank, triggerCount, level, on);
    return detail::pipeVoiceSample<false, Quality>(v, c, d, key, rank, triggerCount, level, on);
}

// The same for the quality the context names.
inline float renderPipeVoice(PipeVoice& v, const PipeVoiceContext& c, const PipeDivisionContext& d, int key, int rank,
                             std::uint32_t triggerCount, float level, bool keyHeld) noexcept
{
    if (c.quality <= 0)
        return renderPipeVoiceAs<0>(v, c, d, key, rank, triggerCount, level, keyHeld);
    if (c.quality == 1)
        return renderPipeVoiceAs<1>(v, c, d, key, rank, triggerCount, level, keyHeld);
    return renderPipeVoiceAs<2>(v, c, d, key, rank, triggerCount, level, keyHeld);
}
} // namespace tavreldaw::organ
