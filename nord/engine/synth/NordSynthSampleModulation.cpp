/*
 * Turns a sample bank's settings into modulation constants when a note starts, then into a pitch
 * offset and an amplitude factor for each frame. startSampleModulation resets the state and sets
 * up the zone tone, so it must run before sampleModulationFrame, which advances the vibrato, the
 * drift and the modulated tone pole in that same state. The caller owns the random state, applies
 * the returned pitch and amplitude, and reads tonePole for its own filter.
 */
#include "nord/engine/synth/NordSynthSampleModulation.h"

#include <algorithm>
#include <cmath>

namespace
{
// Zone tone flags by the bank's tone type: 1 two-pole, 2 first one-pole, 4 second one-pole, 8 tone curve.
constexpr int kSampleToneTypeFlags[6] { 7, 1, 2, 8, 14, 10 };

float sampleSignedDraw(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return (float) ((int32_t) state / 2147483648.0);
}

int sampleSigned8(float v)
{
    // Wraps rather than saturates: 130 becomes -126. The step through int matters, as converting a
    // negative float straight to an unsigned byte is undefined.
    return (int) (int8_t) (uint8_t) (int) std::floor(v);
}
} // namespace

namespace NordSynth
{
float keyScaled(const uint8_t* b, int bias, int x) noexcept
{
    const float lo = (float) (b[0] - bias), c = (float) (b[1] - bias), hi = (float) (b[2] - bias);
    // Two straight lines meet at the centre byte: bytes 10, 20, 40 with bias 0 give 15 at x = -12
    // and 30 at x = 12. Past 24 keys the line runs on beyond the outer byte.
    return x < 0 ? c + (c - lo) * (float) x / 24.0f : c + (hi - c) * (float) x / 24.0f;
}

void startSampleModulation(NordSynthSampleModulation& m, NordSynthZoneTone& tone, const NordSynthSampleSettings& s,
                           int key, int velocity, bool attackVelocity, bool fixedTone, double rate) noexcept
{
    m = NordSynthSampleModulation {};
    m.attackVelocity = attackVelocity;
    const int q = std::clamp(key - 60, -64, 63);
    // Settings scaled with q24 hold their outer byte from two octaves off key 60; those scaled
    // with q extrapolate.
    const int q24 = std::clamp(q, -24, 24);
    const int top = std::max({ s.releaseOffset[0], s.releaseOffset[1], s.releaseOffset[2] });
    m.releaseOffset = sampleSigned8(keyScaled(s.releaseOffset, top, q24));
    m.attackFloor = s.attackFloorOn != 0 ? std::clamp(sampleSigned8(keyScaled(s.attackFloor, 64, q)) + 64, 0, 127) : 0;
    m.tremoloDepth =
        s.tremoloOn != 0 ? std::clamp(2.0f * keyScaled(s.tremoloDepth, 0, q24), 0.0f, 255.0f) / 256.0f : 0.0f;
    int depth = 63;
    if (s.vibratoOn != 0)
    {
        depth = 0;
        if (s.vibratoKeyScaling != 0)
        {
            const float lo = s.vibratoDepth[0], c = s.vibratoDepth[1], hi = s.vibratoDepth[2];
            depth = (int) (127.0f * (c / 127.0f + (q24 < 0 ? c - lo : hi - c) / 127.0f * (float) q24 / 24.0f));
        }
        if (s.vibratoInvert != 0)
            depth = -depth;
    }
    m.vibratoDepth = (float) depth * 0.00046821334f;
    const float t = keyScaled(s.toneCutoff, 0, q);
    const double w = 261.6255653 * std::exp2(t * 6.0 / 127.0 + q / 12.0);
    // At or above this frequency the pole stays 0, which also keeps toneModulation off.
    if (w < 19531.0546875)
    {
        const double c = 2.0 - std::cos(2.0 * M_PI * w / kToneRate);
        m.toneBasePole = (float) (std::floor((c - std::sqrt(c * c - 1.0)) * 65535.0) / 65536.0);
    }
    m.toneEnable = s.toneOn != 0;
    if (s.driftOn != 0)
    {
        m.driftRate = (s.driftRate * 65536.0 + 1937.0) / 4294967296.0 * 21701.171875 / rate;
        m.driftPitch = (float) s.driftPitch * (s.vibratoInvert != 0 ? -1.0f : 1.0f) * 0.000113869595f;
        m.driftAmplitude = s.driftAmplitude / 1270.0f;
        m.driftTone = s.driftTone / 127.0f;
    }
    m.randomRateSpread = s.randomDepth != 0 ? s.randomRate / 2048.0f : 0.0f;
    m.randomDepthSpread = s.randomRate / 254.0f;
    m.toneModulation = m.toneBasePole > 0.0f && (m.toneEnable || m.driftTone > 0.0f);

    const int offset = sampleSigned8(keyScaled(s.toneCurveKey, 64, q));
    const NordSynthToneCurve curve = evaluateToneCurve(s.toneCurve, q);
    // A bank whose settings block is off plays its zones without a tone filter.
    const int flags = s.enabled != 0 ? kSampleToneTypeFlags[std::min<int>(s.toneType, 5)] : 0;
    const NordSynthToneSettings settings = buildToneSettings(flags, offset, curve, velocity, attackVelocity);
    setupZoneTone(tone, settings, rate, fixedTone, q);
}

void sampleModulationFrame(NordSynthSampleModulation& m, uint32_t& randomState, const NordSynthSampleModulationBlock& b,
                           float& pitch, float& amplitude) noexcept
{
    float z = 0.0f, w = 0.0f, s = 0.0f, tri = 0.0f;
    if (b.vibratoOn)
    {
        const double before = m.vibratoPhase;
        m.vibratoPhase += m.rateFactor * b.vibratoIncrement;
        if (m.vibratoPhase >= 1.0)
        {
            m.vibratoPhase -= 1.0;
            if (m.randomRateSpread > 0.0f)
                m.rateFactor = sampleSignedDraw(randomState) * m.randomRateSpread + (m.randomDepth + 1.0f);
        }
        const double now = m.vibratoPhase;
        // The second test catches a wrap within the frame: going from 0.7 to 0.05 still counts as
        // crossing 0.75.
        const auto crossed = [&](double at) { return before < at && (now >= at || now < before); };
        if (crossed(0.5) && m.randomDepthSpread > 0.0f)
            m.nextDepthFactor = sampleSignedDraw(randomState) * m.randomDepthSpread + 1.0f;
        // At phase 0.75 tri is 0 and so is the vibrato, so a new depth takes over here without a
        // jump.
        if (crossed(0.75))
            m.depthFactor = m.nextDepthFactor;
        m.ramp = std::min(m.ramp + b.rampStep, 0.5f);
        m.amount += (b.amountTarget - m.amount) * b.amountPole;
        // The ramp starts at -0.9, so nothing sounds until it passes -0.5; from there to 0.5 the
        // depth grows from 0 to the full amount.
        z = (std::max(m.ramp, -0.5f) + 0.5f) * m.amount;
        const float p4 = (float) (4.0 * m.vibratoPhase);
        tri = std::abs(p4 - (p4 >= 2.0f ? 4.0f : 0.0f)) - 1.0f;
        const float sign = m.vibratoDepth < 0.0f ? -0.0594631f : 0.0594631f;
        w = (sign - 2.0f * m.vibratoDepth) * std::max(z - 1.0f, 0.0f) + m.vibratoDepth;
        s = (1.5639f - 0.6431f * tri * tri) * tri * z * m.depthFactor;
    }
    float d = 0.0f;
    if (m.driftRate > 0.0)
    {
        const double before = m.driftPhase;
        m.driftPhase += m.driftRate;
        if (m.driftPhase >= 1.0)
            m.driftPhase -= 1.0;
        if (before < 0.5 && m.driftPhase >= 0.5)
        {
            const float next = sampleSignedDraw(randomState);
            m.driftStep = next - m.driftValue;
            m.driftValue = next;
        }
        // The second half of a cycle holds the old value and the first half glides to the new one.
        // With 0.2 followed by 0.6 the step is 0.4: d stays at 0.2, then rises to 0.6.
        d = m.driftPhase < 0.5 ? (float) (2.0 * m.driftPhase - 1.0) * m.driftStep + m.driftValue
                               : m.driftValue - m.driftStep;
    }
    // The pole is worked out every 16th frame, starting with the first, so a new note does not
    // wait for it.
    if (m.toneModulation && (m.frameCounter++ & 15u) == 0)
    {
        // A vibrato-synchronous brightening while the vibrato runs (bounded by
        // twice its second factor), the drift's own otherwise.
        float tv = 0.0f;
        if (m.toneEnable && z > 0.0f)
        {
            const float c = std::clamp(tri, -1.0f, 1.0f);
            tv = (1.0f - c) * (64.0f - std::pow(2.0f - z * m.depthFactor, 6.0f)) * 0.015875f;
        }
        const float p = std::clamp(std::max(d * m.driftTone, tv) * m.toneBasePole, -1.0f, 1.0f);
        m.tonePole = p > 0.0f ? (float) resampleOnePole(p, b.rate) : 0.0f;
    }
    const float arg = 1.0f + d * m.driftPitch + w * s;
    // Converts a frequency ratio to semitones, 1.0594631 giving about 1. The negated test also
    // sends a NaN to 0.
    pitch = arg == 1.0f || !(arg > 0.0f) ? 0.0f : 12.0f * std::log2(arg);
    amplitude = std::max(s * m.tremoloDepth + 1.0f + d * m.driftAmplitude, 0.0f);
}
} // namespace NordSynth
