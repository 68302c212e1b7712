/*
 * Turns stored layer settings and one intensity value into the numbers the layer synth smooths
 * toward. Settings come from the factory table or pass through the clamp, and the synth keeps them
 * per layer. One intensity value yields one set of curves shared by the seven layers; layerTargets
 * then combines that set with a single layer's settings and the sample rate. Nothing here holds
 * state, so a changed setting or intensity takes effect only when the caller computes the targets
 * again.
 */
#include "organ/engine/WorshipLayerCurves.h"

#include "organ/engine/OrganCoefficients.h"

#include <algorithm>
#include <cmath>

namespace tavreldaw::organ
{
namespace
{
// Arguments are positional, and the keys are narrowed to a byte without a check. Nothing is
// clamped here and the synth's constructor stores factory rows directly, so a row must already lie
// within the ranges of WorshipLayerSettings.
WorshipLayerSettings row(float level, float attack, float release, int lo, int hi, float vel, float expr, float width,
                         float lowCut, float highCut, float duck, float space) noexcept
{
    WorshipLayerSettings s;
    s.enabled = true;
    s.level = level;
    s.attackMs = attack;
    s.releaseMs = release;
    s.lowKey = (std::uint8_t) lo;
    s.highKey = (std::uint8_t) hi;
    s.velocitySensitivity = vel;
    s.expressionSensitivity = expr;
    s.width = width;
    s.lowCutHz = lowCut;
    s.highCutHz = highCut;
    s.duckSensitivity = duck;
    s.space = space;
    return s;
}
} // namespace

WorshipLayerSettings clampLayerSettings(const WorshipLayerSettings& in) noexcept
{
    WorshipLayerSettings s = in;
    // The last argument in these calls matches that member's initialiser in WorshipLayerSettings.
    s.level = coeff::limited(in.level, 0.0f, 1.2f, 0.0f);
    s.attackMs = coeff::limited(in.attackMs, 0.5f, 10000.0f, 250.0f);
    s.releaseMs = coeff::limited(in.releaseMs, 5.0f, 30000.0f, 1600.0f);
    // A reversed range such as 72 to 48 becomes 48 to 72; left reversed, refreshVoice's key test
    // would match no note.
    if (s.highKey < s.lowKey)
        std::swap(s.lowKey, s.highKey);
    s.velocitySensitivity = coeff::limited(in.velocitySensitivity, 0.0f, 1.0f, 0.0f);
    s.expressionSensitivity = coeff::limited(in.expressionSensitivity, 0.0f, 1.0f, 0.8f);
    s.width = coeff::limited(in.width, 0.0f, 1.0f, 0.5f);
    // The high cut first: the low cut stays below it.
    s.highCutHz = coeff::limited(in.highCutHz, 100.0f, 22000.0f, 12000.0f);
    // With a high cut of 1000 Hz, a requested low cut of 5000 Hz comes out as 880 Hz.
    s.lowCutHz = std::min(coeff::limited(in.lowCutHz, 10.0f, 16000.0f, 120.0f), 0.88f * s.highCutHz);
    s.duckSensitivity = coeff::limited(in.duckSensitivity, 0.0f, 1.0f, 0.7f);
    s.space = coeff::limited(in.space, 0.0f, 1.0f, 0.35f);
    return s;
}

WorshipLayerSettings getFactoryLayer(int index) noexcept
{
    // A negative index is read as 0, the pad.
    switch (std::max(index, 0))
    {
        case worshipPad: return row(0.46f, 420, 2400, 24, 112, 0.14f, 0.84f, 0.58f, 105, 7800, 0.72f, 0.36f);
        case worshipAir: return row(0.16f, 680, 3100, 36, 127, 0.04f, 0.92f, 0.88f, 1750, 16500, 0.86f, 0.64f);
        case worshipStrings: return row(0.29f, 285, 1850, 36, 112, 0.24f, 0.78f, 0.72f, 165, 10600, 0.66f, 0.4f);
        case worshipShimmer: return row(0.12f, 930, 4100, 48, 127, 0.02f, 0.96f, 0.92f, 620, 17200, 0.92f, 0.8f);
        case worshipOctave: return row(0.18f, 190, 1250, 36, 100, 0.12f, 0.86f, 0.38f, 135, 9200, 0.58f, 0.3f);
        case worshipTexture: return row(0.105f, 1250, 4600, 24, 127, 0.0f, 0.72f, 1.0f, 480, 6800, 1.0f, 0.68f);
        default: return row(0.17f, 1080, 2900, 36, 112, 0.08f, 0.9f, 0.82f, 185, 11600, 0.82f, 0.58f);
    }
}

float worshipSmoothstep(float lo, float hi, float x) noexcept
{
    const float span = hi - lo;
    // lo and hi must differ: if they are equal, x = lo gives 0/0, and the clamp passes that NaN
    // on.
    const float t = std::clamp((x - lo) / span, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

WorshipIntensityCurves computeIntensityCurves(float intensity) noexcept
{
    const float b = coeff::clamp01(intensity);
    const auto S = [b](float lo, float hi) { return worshipSmoothstep(lo, hi, b); };
    WorshipIntensityCurves c;
    // The pad fills in first, then octave, bloom, texture, strings and air;
    // shimmer only joins near the top.
    c.weight[worshipPad] = 0.975f * S(0.12f, 0.64f) + 0.025f;
    c.weight[worshipAir] = 0.994f * S(0.49f, 0.88f) + 0.006f;
    c.weight[worshipStrings] = 0.994f * S(0.46f, 0.84f) + 0.006f;
    // The one weight without a constant term, so shimmer is exactly 0 up to intensity 0.76.
    c.weight[worshipShimmer] = S(0.76f, 1.0f);
    c.weight[worshipOctave] = 0.78f * S(0.25f, 0.73f) + 0.018f;
    c.weight[worshipTexture] = 0.82f * S(0.34f, 0.88f) + 0.004f;
    c.weight[worshipBloom] = 0.88f * S(0.31f, 0.79f) + 0.006f;
    // These three scales reach 1 at full intensity and start from 0.18, 0.1 and 0.08.
    c.brightness = 0.82f * S(0.10f, 0.91f) + 0.18f;
    c.widthScale = 0.9f * S(0.43f, 1.0f) + 0.1f;
    c.spaceScale = 0.92f * S(0.21f, 0.91f) + 0.08f;
    // The sum grows with the layers, so the whole is lowered as they come in.
    c.normalisation = 1.0f / std::sqrt(1.0f + 0.38f * b + 0.22f * b * b);
    return c;
}

float layerTimeCoefficient(double sr, double ms) noexcept
{
    // Finiteness is tested first because std::clamp would let a NaN through.
    sr = std::isfinite(sr) ? std::clamp(sr, 8000.0, 384000.0) : 48000.0;
    ms = std::isfinite(ms) ? std::clamp(ms, 0.05, 30000.0) : 20.0;
    // At 48000 Hz, 20 ms is 960 samples, giving about 0.00104 per sample. The clamped inputs span
    // at least 0.4 samples, so the result stays below 0.92 and a step cannot overshoot its target.
    return (float) (1.0 - std::exp(-1.0 / (ms * sr * 0.001)));
}

WorshipLayerTargets layerTargets(const WorshipLayerSettings& s, int layer, const WorshipIntensityCurves& curves,
                                 double sampleRate) noexcept
{
    WorshipLayerTargets t;
    // A disabled layer gets a level target of 0, so the level smoother fades it out.
    t.level = s.enabled ? s.level : 0.0f;
    t.weight = curves.weight[(std::size_t) std::clamp(layer, 0, kNumWorshipLayers - 1)];
    t.width = (0.72f + 0.28f * curves.widthScale) * s.width;
    // Brightness 0.18 turns a 10000 Hz high cut into 6884 Hz; brightness 1 leaves it unchanged.
    t.highCutCoefficient = std::isfinite(s.highCutHz)
                               ? coeff::onePoleCoefficient(sampleRate, (0.62f + 0.38f * curves.brightness) * s.highCutHz)
                               : NAN;
    // This factor moves the other way, from about 1.066 down to 1, so the band widens at both ends
    // as intensity rises.
    t.lowCutCoefficient = std::isfinite(s.lowCutHz)
                              ? coeff::onePoleCoefficient(sampleRate, (1.08f - 0.08f * curves.brightness) * s.lowCutHz)
                              : NAN;
    t.space = (0.7f + 0.3f * curves.spaceScale) * s.space;
    t.attackCoefficient = layerTimeCoefficient(sampleRate, s.attackMs);
    t.releaseCoefficient = layerTimeCoefficient(sampleRate, s.releaseMs);
    return t;
}
} // namespace tavreldaw::organ
