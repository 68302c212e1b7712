#pragma once

#include "organ/engine/ParameterSmoother.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace tavreldaw::organ
{
// The seven worship layers played under the organ, in fixed order.
inline constexpr int kNumWorshipLayers = 7;
enum WorshipLayer : int
{
    worshipPad = 0,
    worshipAir = 1,
    worshipStrings = 2,
    worshipShimmer = 3,
    worshipOctave = 4,
    worshipTexture = 5,
    worshipBloom = 6
};

// What one layer is: level, envelope, key range, band and sends. The member
// initialisers are the blank record.
struct WorshipLayerSettings
{
    bool enabled = true;
    float level = 0.0f;                   // 0 .. 1.2
    float attackMs = 250.0f;              // 0.5 .. 10000
    float releaseMs = 1600.0f;            // 5 .. 30000
    std::uint8_t lowKey = 0;
    std::uint8_t highKey = 127;
    float velocitySensitivity = 0.0f;     // 0 .. 1
    float expressionSensitivity = 0.8f;   // 0 .. 1
    float width = 0.5f;                   // 0 .. 1
    float lowCutHz = 120.0f;              // 10 .. 16000, at most 0.88 x highCutHz
    float highCutHz = 12000.0f;           // 100 .. 22000
    float duckSensitivity = 0.7f;         // 0 .. 1
    float space = 0.35f;                  // 0 .. 1
};

// What one intensity value makes of the layers.
struct WorshipIntensityCurves
{
    std::array<float, kNumWorshipLayers> weight {};
    float brightness = 0.0f;
    float widthScale = 0.0f;
    float spaceScale = 0.0f;
    float normalisation = 1.0f;
};

// Smoothing targets of one layer, and its envelope coefficients (taken at
// once). A non-finite target leaves the previous one in place.
struct WorshipLayerTargets
{
    float level = 0.0f;
    float weight = 0.0f;
    float width = 0.0f;
    float highCutCoefficient = 0.0f;
    float lowCutCoefficient = 0.0f;
    float space = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
};

// The values a voice offers the layer recipes for one sample.
struct WorshipVoiceValues
{
    float s1 = 0.0f, c1 = 1.0f; // main phase
    float s2 = 0.0f, c2 = 1.0f; // detuned second phase (the main one at quality 0)
    float h2 = 0.0f, h3 = 0.0f; // second and third harmonic (0 above the limit)
    float z1 = 0.0f, z2 = 0.0f; // two successive noise values
    float pan = 0.0f;           // -1 .. 1
    bool audible = true;        // the note's own frequency is within the limit
};

struct StereoSample
{
    float left = 0.0f, right = 0.0f;
};

// Plain value arithmetic of the worship layers.
// Thread contract: pure functions; any thread, allocation-free.
WorshipLayerSettings clampLayerSettings(const WorshipLayerSettings& s) noexcept;
WorshipLayerSettings getFactoryLayer(int index) noexcept; // above 5 gives bloom
WorshipIntensityCurves computeIntensityCurves(float intensity) noexcept;
WorshipLayerTargets layerTargets(const WorshipLayerSettings& s, int layer, const WorshipIntensityCurves& curves,
                                 double sampleRate) noexcept;

// Smoothstep of x between lo and hi (the span taken in single precision).
float worshipSmoothstep(float lo, float hi, float x) noexcept;

// 1 - exp(-1 / (ms sr / 1000)) over the worship ranges (ms 0.05 .. 30000).
float layerTimeCoefficient(double sr, double ms) noexcept;

// Soft clipper: linear up to knee, bending toward ceiling above it; non-finite
// input gives 0. Inline: the layers and the hybrid engine clip every sample
// of four channels each, mostly below the knee.
inline float worshipSoftClip(float x, float knee, float ceiling) noexcept
{
    if (ceiling < knee + 0.001f)
        ceiling = knee + 0.001f;
    if (!std::isfinite(x))
        return 0.0f;
    const float a = std::fabs(x);
    if (a <= knee)
        return x;
    const float t = (a - knee) / (ceiling - knee);
    const float y = knee + t * (ceiling - knee) / (t + 1.0f);
    return x < 0.0f ? -y : y;
}

// The waveform recipe of one layer for one voice sample before its panning,
// written once for a single voice (T = float, values as WorshipVoiceValues)
// and for lanes of voices side by side (T a vector of floats, values with the
// same members): each lane then does the same single precision operations in
// the same order as the single voice, so both give the same bits. Left and
// right come out in l and r; a layer out of range gives 0.
template <typename T, typename Values>
inline __attribute__((always_inline)) void worshipLayerRecipe(int layer, const Values& v, T envelope, T& l, T& r) noexcept
{
    switch (layer)
    {
        case worshipPad:
            l = 0.67f * v.s1 + 0.33f * v.s2;
            r = 0.33f * v.s1 + 0.67f * v.s2;
            break;
        case worshipAir:
            l = 0.34f * v.z1 + 0.055f * v.h2;
            r = 0.34f * v.z2 + 0.055f * v.h2;
            break;
        case worshipStrings:
            l = 0.58f * v.s1 + 0.22f * v.h2 + 0.12f * v.h3 + 0.14f * v.s2;
            r = 0.58f * v.s2 + 0.22f * v.h2 + 0.12f * v.h3 + 0.14f * v.s1;
            break;
        case worshipShimmer:
            l = 0.08f * v.s2 + 0.7f * v.h2 + 0.22f * v.h3;
            r = 0.08f * v.s1 + 0.7f * v.h2 + 0.22f * v.h3;
            break;
        case worshipOctave:
            l = 0.08f * v.s2 + v.h2;
            r = 0.08f * v.s1 + v.h2;
            break;
        case worshipTexture:
        {
            // The slow beat between the two phases, moving opposite ways.
            const T x = 0.2f * (v.s1 * v.s2 + v.c2 * v.c1);
            l = 0.22f * v.z1 + x + 0.08f * v.h3;
            r = 0.22f * v.z2 - x + 0.08f * v.h3;
            break;
        }
        case worshipBloom:
        {
            const T swell = 0.16f + 0.84f * envelope * envelope;
            l = (0.62f * v.s1 + 0.38f * v.s2) * swell;
            r = (0.62f * v.s2 + 0.38f * v.s1) * swell;
            break;
        }
        default:
            l = r = T {};
            break;
    }
}

// The recipe of one voice; only called for an audible note. Inline: it runs
// per voice, layer and sample.
inline StereoSample voiceLayerRecipe(int layer, const WorshipVoiceValues& v, float envelope) noexcept
{
    float l = 0.0f, r = 0.0f;
    worshipLayerRecipe<float>(layer, v, envelope, l, r);
    return { l, r };
}

// The pan factors of a voice at `pan` in a layer of `width`, left and right.
inline StereoSample layerPanFactors(float width, float pan) noexcept
{
    const float t = width * pan * 0.42f;
    return { 1.0f - t, 1.0f + t };
}

// The recipe panned by the layer's width: each side scaled by its pan factor
// and then by the square root of a half.
inline StereoSample voiceLayerSample(int layer, const WorshipVoiceValues& v, float envelope, float width) noexcept
{
    if (!v.audible)
        return {};
    const StereoSample raw = voiceLayerRecipe(layer, v, envelope);
    const StereoSample pan = layerPanFactors(width, v.pan);
    constexpr float rootHalf = 0.70710677f;
    return { raw.left * pan.left * rootHalf, raw.right * pan.right * rootHalf };
}

// One smoother step that lands exactly on the target once within 1e-8.
// A smoother already on its target stays there exactly (a zero step added,
// then the snap back), so that case skips the arithmetic.
inline float stepSnapping(ParameterSmoother& s) noexcept
{
    if (s.current == s.target)
        return s.current;
    s.step();
    if (std::fabs(s.target - s.current) < 1e-8f)
        s.current = s.target;
    return s.current;
}
} // namespace tavreldaw::organ
