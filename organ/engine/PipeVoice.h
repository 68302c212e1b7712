#pragma once

#include "organ/engine/OrganRandom.h"
#include "organ/engine/PipeRankTables.h"

#include <cmath>
#include <cstdint>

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
// `tremulantGain` are per sample. Adds each sample times the pans to l and r
// and writes its wind demand.
template <int Quality>
inline void settledStretch(PipeVoice& v, const PipeVoiceContext& c, int key, int rank, const float* level,
                           const float* tremulantGain, int from, int length, float panLeft, float panRight,
                           float* l, float* r, float* demand) noexcept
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
        l[m] += s * panLeft;
        r[m] += s * panRight;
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
// one cannot. Adds each sample times the pans to l and r and writes the wind
// demand of each sample after which the voice is still active; returns the
// sample at which it finished (it is added there, without a demand), or
// `length` when it still sounds.
template <int Quality, bool Held>
inline int keyStretch(PipeVoice& v, const PipeVoiceContext& c, int key, int rank, const float* level,
                      const float* tremulantGain, int from, int length, float panLeft, float panRight, float* l,
                      float* r, float* demand) noexcept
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
        l[m] += s * panLeft;
        r[m] += s * panRight;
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
