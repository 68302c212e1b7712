/*
 * Turns one held note into stereo samples. updatePitch sets the phase increments and derive the
 * block constants; both must be up to date before renderVoiceSample runs, since it only reads
 * them. For each sample and layer, the envelopes advance first, then LFO, noise and oscillators
 * are mixed, driven, scaled, panned and filtered. State that lasts between samples lives in the
 * voice, and its single random state serves all layers, so their order affects the noise they get.
 * release only switches envelope stages; the voice goes idle later, inside the rendering.
 */
#include "pads/synth/PadSynthVoice.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kLn2 = 0.693147180559945f;

float clampf(float x, float lo, float hi)
{
    return std::min(hi, std::max(lo, x));
}

// floor without a library call (the per-sample sine needs one per call).
float fastFloor(float x)
{
    // The cast truncates towards zero, so -0.3 gives 0 and needs the step down to -1. The argument
    // must fit in an int.
    const float t = (float) (int) x;
    return t > x ? t - 1.0f : t;
}

// xorshift32; a value in -1 .. 1 from the low 16 bits.
float nextRandom(std::uint32_t& x)
{
    // A state of 0 would stay 0 and return -1 for ever, so the seed must not be zero; from any
    // other seed the state never reaches zero.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (float) (x & 0xFFFFu) / 32767.5f - 1.0f;
}

// One step of the envelope machine; returns its output (the level after the step).
float stepEnvelope(std::uint8_t& stage, float& level, float attackStep, float decayStep, float sustain,
                   float releaseStep)
{
    switch (stage)
    {
        case 1:
            level += attackStep;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = 2;
            }
            break;
        case 2:
            // Scaling by the distance to fall makes the decay last its full time at any sustain
            // level. With sustain 0.6 and a step of 0.01, each sample drops 0.004 and the stage
            // ends after about 100 samples. A sustain of 1 ends it at once.
            level -= (1.0f - sustain) * decayStep;
            if (level <= sustain)
            {
                level = sustain;
                stage = 3;
            }
            break;
        case 3: level = sustain; break;
        case 4:
            // Exponential: the step is proportional to the level (time constant 0.55 x R).
            level -= std::max(level, 1e-7f) * releaseStep;
            // An exponential fall never reaches zero, so it is cut here. From full level that
            // takes ln(50000), about 10.8 time constants, or roughly six times the release time: a
            // 2 s release ends after about 12 s.
            if (level < 2e-5f)
            {
                level = 0.0f;
                stage = 0;
            }
            break;
        default: return 0.0f;
    }
    return level;
}

void advance(float& phase, float inc)
{
    phase += inc; // increments stay below 1, so one wrap is enough
    if (phase >= 1.0f)
        phase -= 1.0f;
}

// tan(pi f / sr) for the cutoff 2^m X, from a second-order expansion in
// log-frequency while the cutoff stays within 0.004 of the last evaluation:
// slow modulation then costs no tan.
float filterCoefficient(PadSynthLayerState& st, float X, float m, float sr)
{
    // The change in the natural log of the cutoff since the last tan: octaves times ln 2, plus the
    // ratio of base cutoffs minus 1, which approximates its log when small. At 1000 Hz the limit
    // of 0.004 is about 4 Hz.
    const float delta = (m - st.cacheMod) * kLn2 + (X * st.cacheInvCutoff - 1.0f);
    if (st.cacheValid && std::abs(delta) < 0.004f)
        return st.cacheG + st.cacheDg * delta + 0.5f * st.cacheD2g * delta * delta;
    const float f = std::exp2(m) * X;
    const float g = std::tan(kPi * clampf(f, 30.0f, 0.44f * sr) / sr);
    // The expansion describes the unclamped curve, so it is used only where the clamp above cannot
    // act, even after a further move of 0.004. Outside this range every sample pays for the tan.
    st.cacheValid = X > 0.0f && f > 31.0f && f < 0.3f * sr;
    st.cacheInvCutoff = X > 0.0f ? 1.0f / X : 0.0f;
    st.cacheMod = m;
    st.cacheG = g;
    const float w = kPi * f / sr;
    // First and second derivatives of tan(w e^u) at u = 0, where u is the log-frequency offset
    // passed in as delta.
    st.cacheDg = (g * g + 1.0f) * w;
    st.cacheD2g = (2.0f * g * w + 1.0f) * st.cacheDg;
    return g;
}

struct SvfOut
{
    float lp, bp, hp;
};

// One stage; `invDen` is 1 / (1 + g k + g^2), shared by every stage and
// channel of the layer in this sample.
SvfOut svf(float x, float& s1, float& s2, float g, float k, float invDen)
{
    // Solves the feedback loop for this sample in closed form, so there is no delay in the loop.
    // invDen must come from the same g and k, and both integrator states must still hold the
    // previous sample's values here.
    const float hp = (x - (k + g) * s1 - s2) * invDen;
    const float bp = s1 + g * hp;
    s1 = bp + g * hp;
    const float lp = s2 + g * bp;
    s2 = lp + g * bp;
    return { lp, bp, hp };
}

// One channel through the filter of `type`; `st` points at that channel's
// first-stage pair, `st2` at its second-stage pair.
float filterSample(int type, float x, float* st, float* st2, float g, float k, float invDen)
{
    const auto o = svf(x, st[0], st[1], g, k, invDen);
    switch (type)
    {
        // Two low-pass stages in series double the slope to 24 dB per octave; the other types use
        // a single stage.
        case 0: return svf(o.lp, st2[0], st2[1], g, k, invDen).lp;
        case 2: return o.hp;
        case 3: return o.bp;
        default: return o.lp;
    }
}
} // namespace

// Levels are left untouched, so the fall starts from wherever each envelope stands, even in
// mid-attack, and a second call changes nothing more.
void PadSynthVoice::release()
{
    for (auto& l : layers)
    {
        if (l.ampStage != 0)
            l.ampStage = 4;
        if (l.modStage != 0)
            l.modStage = 4;
    }
}

void PadSynthBlockRates::derive(const PadSynthSettings& s, double rate)
{
    sampleRate = (float) rate;
    const float sr = sampleRate;
    // The floor of one sample avoids division by zero and keeps steps at or below 1: a time of 0
    // finishes in one sample, and 0.5 s at 48000 Hz gives 1/24000.
    auto step = [](float samples) { return 1.0f / std::max(samples, 1.0f); };
    for (int i = 0; i < PadSynthSettings::numLayers; ++i)
    {
        const auto& l = s.layers[i];
        auto& r = layers[i];
        r.ampAttackStep = step(l.attack * s.padUtilityAttack * sr);
        r.ampDecayStep = step(l.decay * sr);
        r.ampReleaseStep = step(l.release * s.padUtilityRelease * sr * 0.55f);
        r.modAttackStep = step(l.modAttack * sr);
        r.modDecayStep = step(l.modDecay * sr);
        r.modReleaseStep = step(l.modRelease * sr * 0.55f);
        // Zero is a marker that the renderer reads as full depth from the first sample, not as a
        // fade that never advances.
        r.lfoFadeStep = l.lfoFade <= 0.001f ? 0.0f : step(l.lfoFade * sr);
        r.noiseGain = (s.padMacroAmbience * 1.05f + 0.45f) * l.noiseLevel;
        r.baseCutoff = (s.padXYX * 0.93f + 0.62f) * l.cutoff;
        r.lfoAmountScale = l.lfoDepth * (s.padXYX * 1.1f + 0.45f);
    }
}

namespace padsynth
{
float fastSine(float x) noexcept
{
    // Subtracting the nearest whole cycle leaves d between -0.5 and 0.5; folding at a quarter
    // cycle then keeps the series within 0 to pi/2, where it is accurate. For x = 0.4, b becomes
    // 0.1, and both have the sine 0.588.
    const float a = fastFloor(x + 0.5f);
    const float d = x - a;
    float b = std::abs(d);
    if (b > 0.25f)
        b = 0.5f - b;
    const float y = 2.0f * kPi * b;
    const float c = y * y;
    const float s =
        y
        * (((((2.7557319e-6f - c * 2.5052108e-8f) * c - 1.984127e-4f) * c + 8.333334e-3f) * c - 0.16666667f) * c
           + 1.0f);
    return d < 0.0f ? -s : s;
}

float polyBlep(float t, float dt) noexcept
{
    // With t in 0 to 1 and dt = 0, neither branch is taken, so a stopped oscillator does not
    // divide by zero.
    if (t < dt)
    {
        const float u = t / dt;
        return 2.0f * u - u * u - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

float oscShape(int index, float p, float dt) noexcept
{
    switch (index)
    {
        case 0: return fastSine(p);
        case 1: return 1.0f - 4.0f * std::abs(p - 0.5f);
        // At p = 0 the correction is -1, which lifts the ramp from -1 to 0, the middle of its
        // jump.
        case 2: return 2.0f * p - 1.0f - polyBlep(p, dt);
        case 3:
        {
            // The square also jumps at half a cycle, so h is the phase measured from that falling
            // edge, and its correction has the opposite sign.
            float h = p + 0.5f;
            if (h >= 1.0f)
                h -= 1.0f;
            return (p < 0.5f ? 1.0f : -1.0f) + polyBlep(p, dt) - polyBlep(h, dt);
        }
        // The weights add up to 1, which keeps the sum within -1 to 1.
        default: return 0.72f * fastSine(p) + 0.2f * fastSine(2.0f * p) + 0.08f * fastSine(3.0f * p);
    }
}

// Must run again after a change of note, bend, transpose, octave, tuning or LFO rate. Note 60
// without offsets gives 440 x 2^(-9/12) = 261.6 Hz, or 0.00545 cycles per sample at 48000 Hz. The
// limit of 0.45 keeps the fundamental below half the sample rate.
void updatePitch(PadSynthVoice& v, const PadSynthSettings& s, float bendSemitones, double sampleRate) noexcept
{
    const float p = (float) v.note + (float) s.padTranspose + bendSemitones;
    const float sr = (float) sampleRate;
    auto F = [&](float semis) { return clampf(440.0f * std::exp2((semis + p - 69.0f) / 12.0f) / sr, 0.0f, 0.45f); };
    for (int i = 0; i < PadSynthSettings::numLayers; ++i)
    {
        const auto& l = s.layers[i];
        auto& st = v.layers[i];
        st.osc1Inc = F((float) l.osc1Oct * 12.0f);
        st.osc2Inc = F((float) l.osc2Oct * 12.0f + l.osc2Tune / 100.0f);
        st.subInc = F((float) l.subOct * 12.0f);
        st.lfoInc = l.lfoRate / sr;
    }
}

void renderVoiceSample(PadSynthVoice& v, const PadSynthSettings& s, const PadSynthBlockRates& rates, float tailDecay,
                       float& left, float& right) noexcept
{
    const float sr = rates.sampleRate;
    float sumL = 0.0f, sumR = 0.0f;
    bool alive = false;
    for (int i = 0; i < PadSynthSettings::numLayers; ++i)
    {
        auto& st = v.layers[i];
        const auto& ls = s.layers[i];
        const auto& r = rates.layers[i];
        // a. envelopes
        const float E =
            stepEnvelope(st.ampStage, st.ampLevel, r.ampAttackStep, r.ampDecayStep, ls.sustain, r.ampReleaseStep);
        const float M =
            stepEnvelope(st.modStage, st.modLevel, r.modAttackStep, r.modDecayStep, ls.modSustain, r.modReleaseStep);
        // Tested before the skip below, so a switched-off layer still runs its envelopes and keeps
        // the voice active until its amplitude release ends.
        alive = alive || st.ampStage != 0;
        // b. a silent or switched-off layer stands still
        if (!ls.enabled || E <= 1e-6f)
            continue;
        // c. LFO
        if (v.sampleCount == 0)
            st.lfoPhase = ls.lfoPhase / 360.0f;
        float l;
        switch (ls.lfoWave)
        {
            case 0: l = fastSine(st.lfoPhase); break;
            case 1: l = 1.0f - 4.0f * std::abs(st.lfoPhase - 0.5f); break;
            case 2: l = 2.0f * st.lfoPhase - 1.0f; break;
            default:
                if (st.lfoPhase < 0.002f)
                    st.holdValue = nextRandom(v.noiseState);
                l = st.holdValue;
                break;
        }
        advance(st.lfoPhase, st.lfoInc); // frac(phase + increment)
        // d. noise
        const float w = nextRandom(v.noiseState);
        float n;
        switch (ls.noiseType)
        {
            case 1:
                // A one-pole low-pass darkens the white noise, and the gain of 2.4 makes up part
                // of the level lost.
                st.pinkState += (w - st.pinkState) * 0.045f;
                n = clampf(2.4f * st.pinkState, -1.0f, 1.0f);
                break;
            // Rounds to steps of 1/8: 0.3 becomes 0.25.
            case 2: n = std::round(w * 8.0f) * 0.125f; break;
            default: n = w; break;
        }
        // e. oscillators and noise (a level of 0 skips its shape)
        float mix = r.noiseGain * n;
        // Phases advance below even for a skipped oscillator, so one whose level rises in mid-note
        // enters where it would have been.
        if (ls.osc1Level != 0.0f)
            mix += oscShape(ls.osc1Wave, st.osc1Phase, st.osc1Inc) * ls.osc1Level;
        if (ls.osc2Level != 0.0f)
            mix += oscShape(ls.osc2Wave, st.osc2Phase, st.osc2Inc) * ls.osc2Level;
        if (ls.subLevel != 0.0f)
            mix += oscShape(ls.subWave, st.subPhase, st.subInc) * ls.subLevel;
        // f.
        advance(st.osc1Phase, st.osc1Inc);
        advance(st.osc2Phase, st.osc2Inc);
        advance(st.subPhase, st.subInc);
        // g. LFO amount with its fade-in
        const float t = r.lfoFadeStep == 0.0f ? 1.0f : std::min((float) v.sampleCount * r.lfoFadeStep, 1.0f);
        // This one value moves both the cutoff and the pan, so they share the fade.
        const float a = l * t * r.lfoAmountScale;
        // h. cutoff and its modulation in octaves
        const float X = r.baseCutoff;
        // An envelope level of 0.35 leaves the cutoff alone. With filterEnv at 0.5, the peak
        // raises it by 1.3 octaves and a level of 0 lowers it by 0.7.
        const float m = (M - 0.35f) * ls.filterEnv * 4.0f + a * 1.5f;
        // i. drive
        if (ls.drive > 0.0001f)
            mix = std::tanh(mix * ls.driveGain) / ls.driveNormaliser;
        // j.
        mix *= E * v.velocity * 0.3f;
        // k. equal-power pan
        const float q = clampf(a * 0.12f + ls.pan, -1.0f, 1.0f);
        // The squared gains add up to 1, and the centre gives 0.707 on each side. The clamp on q
        // keeps the square roots real when the LFO pushes past an edge.
        const float inL = std::sqrt((1.0f - q) * 0.5f) * mix;
        const float inR = std::sqrt((1.0f + q) * 0.5f) * mix;
        // l. filter
        const float g = filterCoefficient(st, X, m, sr);
        const float invDen = 1.0f / (1.0f + g * ls.damping + g * g);
        sumL += filterSample(ls.filterType, inL, st.filter + 0, st.filter + 4, g, ls.damping, invDen);
        sumR += filterSample(ls.filterType, inR, st.filter + 2, st.filter + 6, g, ls.damping, invDen);
    }
    // 2. output with the tail of a stolen voice
    const float outL = sumL + v.tailLeft;
    const float outR = sumR + v.tailRight;
    left += outL;
    right += outR;
    // The tail is included, so a new tail taken from these values would start at the level last
    // heard, even if an older one was still fading.
    v.lastLeft = outL;
    v.lastRight = outR;
    v.tailLeft *= tailDecay;
    v.tailRight *= tailDecay;
    // The test for ending the voice compares the tails with exactly 0, which repeated
    // multiplication would reach only after a long run of tiny values.
    if (std::abs(v.tailLeft) < 1e-7f)
        v.tailLeft = 0.0f;
    if (std::abs(v.tailRight) < 1e-7f)
        v.tailRight = 0.0f;
    // 3.
    if (alive || v.tailLeft != 0.0f || v.tailRight != 0.0f)
        ++v.sampleCount;
    else
        v.resetToIdle();
}
} // namespace padsynth
