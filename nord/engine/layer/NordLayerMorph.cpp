/*
 * Moves a layer's stored values by its three controllers. Each target's amounts and the sources
 * give one weighted sum, which is added on the parameter's own scale, limited and converted back.
 * Each call starts from the stored settings and keeps no state, so movement never builds up
 * between calls. The sums do not limit the sources, so pass them through clamped first.
 */
#include "nord/engine/layer/NordLayerMorph.h"

#include "nord/engine/curves/NordSynthCurves.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMorphThreshold = 0.000001f;

// Infinities count as 0 too, so +inf gives 0 and not 1.
float morphClamp01(float v) noexcept { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// The amounts as fractions of full scale (127 steps), for the 0..1 parameters.
float morphFraction(const NordMorphAmounts& a, const NordMorphSources& s) noexcept
{
    return (float) a.wheel / 127.0f * s.wheel + (float) a.aftertouch / 127.0f * s.aftertouch
           + (float) a.pedal / 127.0f * s.pedal;
}

// At rest the stored value is kept as it is, without a trip to the control scale and back that
// could round it.
bool morphMoves(const NordMorphAmounts& a, float s) noexcept { return !a.isZero() && std::fabs(s) > kMorphThreshold; }
} // namespace

namespace NordLayerMorph
{
NordMorphSources clamped(NordMorphSources s) noexcept
{
    return { morphClamp01(s.wheel), morphClamp01(s.aftertouch), morphClamp01(s.pedal) };
}

float sum(const NordMorphAmounts& a, const NordMorphSources& s) noexcept
{
    return (float) a.wheel * s.wheel + (float) a.aftertouch * s.aftertouch + (float) a.pedal * s.pedal;
}

float level(const NordLayerSettings& settings, const NordMorphSources& s) noexcept
{
    const auto& t = settings.morphTargets[kLevelMorph];
    const float S = sum(t, s);
    if (settings.levelMorphOff != 0 || !morphMoves(t, S))
        return settings.level;
    const float c = std::clamp(NordSynth::gainToControl(settings.level) + S, 0.0f, 127.0f);
    return NordSynth::controlToGain(c);
}

NordMorphedSynthValues synthValues(const NordLayerSettings& st, const NordMorphSources& s) noexcept
{
    NordMorphedSynthValues v;
    v.filter = st.filter;
    v.oscillatorControl = st.oscillatorControl;
    v.pan = st.pan;
    v.modEnvAmount = st.modEnvAmount;
    v.lfoRate = st.lfoRate;
    v.lfoAmount = st.lfoAmount;
    v.arpRangeSemitones = st.arpRangeSemitones;
    v.arpGateSmoothing = st.arpGateSmoothing;
    v.arpRate = st.arpRate;
    const auto& T = st.morphTargets;

    if (const float S = sum(T[kFilterFreqMorph], s); morphMoves(T[kFilterFreqMorph], S))
    {
        const float c = std::clamp(NordSynth::frequencyToControl(v.filter.cutoff) + S, 0.0f, 127.0f);
        v.filter.cutoff = NordSynth::controlToFrequency(c);
        // A moved cutoff switches the filter on even when the layer stores it off; the stored
        // switch applies again once the sum is back at zero.
        v.filter.on = 1;
    }
    // The 0..1 parameters follow their targets whenever one is set, without a threshold.
    const auto unit = [&s](float& value, const NordMorphAmounts& a) {
        if (!a.isZero())
            value = std::clamp(value + morphFraction(a, s), 0.0f, 1.0f);
    };
    unit(v.oscillatorControl, T[kOscControlMorph]);
    unit(v.filter.resonance, T[kFilterResonanceMorph]);
    unit(v.filter.envAmount, T[kFilterEnvAmountMorph]);
    // The -1..1 parameters move in steps of 1/60.
    const auto bipolar = [&s](float& value, const NordMorphAmounts& a) {
        // A pan of 0.5 is step 30, so a sum of 15 gives 45 / 60 = 0.75.
        if (const float S = sum(a, s); morphMoves(a, S))
            value = std::clamp((value * 60.0f + S) / 60.0f, -1.0f, 1.0f);
    };
    bipolar(v.pan, T[kPanMorph]);
    bipolar(v.modEnvAmount, T[kModEnvAmountMorph]);

    const float tempo = (float) st.tempo;
    // Starts from the control position, not from v.lfoRate, so base, sync and tempo must describe
    // the stored rate or it jumps when the morph sets in.
    if (const float S = sum(T[kLfoRateMorph], s); morphMoves(T[kLfoRateMorph], S))
        v.lfoRate = NordSynth::controlToModRate(std::clamp((float) st.lfoRateBase + S, 0.0f, 127.0f), st.lfoRateSync != 0, tempo);
    if (!T[kLfoAmountMorph].isZero() && st.lfoDestinationCode != 0)
        v.lfoAmount = std::clamp(morphFraction(T[kLfoAmountMorph], s) + (float) st.lfoAmountBase / 127.0f, 0.0f, 1.0f);
    if (const float S = sum(T[kArpRangeMorph], s); morphMoves(T[kArpRangeMorph], S))
    {
        const float J = std::clamp((float) st.arpRangeBase + S, 0.0f, 127.0f);
        // One position sets both range and gate smoothing: 40 + 24 = 64 gives a smoothing of about
        // 0.504.
        v.arpRangeSemitones = NordSynth::controlToIndex48(J);
        v.arpGateSmoothing = J / 127.0f;
    }
    if (const float S = sum(T[kArpRateMorph], s); morphMoves(T[kArpRateMorph], S))
        v.arpRate = NordSynth::controlToStepRate(std::clamp((float) st.arpRateBase + S, 0.0f, 127.0f), st.arpRateSync != 0, tempo);
    return v;
}

bool hasTargets(const NordLayerSettings& settings, bool synth) noexcept
{
    // The enumerator serves as a count of the four common targets before it, so reordering the
    // enum changes what a piano layer checks.
    const int count = synth ? kNumMorphTargets : kFilterResonanceMorph;
    for (int i = 0; i < count; ++i)
        if (!settings.morphTargets[(size_t) i].isZero())
            return true;
    return false;
}
} // namespace NordLayerMorph
