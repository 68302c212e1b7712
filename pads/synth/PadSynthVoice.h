#pragma once

#include "pads/synth/PadSynthSettings.h"

#include <cstdint>

// One synth pad voice: one MIDI note played through all four layers, each a
// small subtractive synth (two oscillators and a sub, noise, a state-variable
// filter moved by a modulation envelope and an LFO, soft drive, an amplitude
// envelope, equal-power pan). Plain records and per-sample functions; the
// voice bank owns the voices. Thread contract: audio thread only.

struct PadSynthLayerState
{
    std::uint8_t ampStage = 0; // 0 off, 1 attack, 2 decay, 3 sustain, 4 release
    float ampLevel = 0;
    std::uint8_t modStage = 0;
    float modLevel = 0;
    // First stage left (s1, s2), right (s1, s2); second stage left, right.
    float filter[8] {};
    float osc1Phase = 0, osc2Phase = 0, subPhase = 0, lfoPhase = 0;
    float holdValue = 0;
    float pinkState = 0;
    float osc1Inc = 0, osc2Inc = 0, subInc = 0, lfoInc = 0;
    // Filter coefficient cache: 1 / base cutoff, modulation (octaves), g, dg, d2g.
    float cacheInvCutoff = 0, cacheMod = 0, cacheG = 0, cacheDg = 0, cacheD2g = 0;
    bool cacheValid = false;
};

struct PadSynthVoice
{
    bool active = false;
    bool held = false;
    bool sustained = false;
    std::int32_t note = -1;
    std::int32_t channel = 1;
    float velocity = 0;
    std::uint32_t startStamp = 0;
    std::int64_t sampleCount = 0;
    std::uint32_t noiseState = 0x01234567u;
    float lastLeft = 0, lastRight = 0;
    float tailLeft = 0, tailRight = 0;
    PadSynthLayerState layers[PadSynthSettings::numLayers];

    void resetToIdle() { *this = PadSynthVoice(); }
    // Every layer envelope that is not off enters release.
    void release();
};

// Per-block constants of each layer, derived once from the snapshot and the
// sample rate so the per-sample loop does no division by a parameter.
struct PadSynthLayerRates
{
    // Reciprocals of max(time x rate, 1) (release: of max(time x rate x 0.55, 1)).
    float ampAttackStep = 1, ampDecayStep = 1, ampReleaseStep = 1;
    float modAttackStep = 1, modDecayStep = 1, modReleaseStep = 1;
    float lfoFadeStep = 0;    // 1 / max(LfoFade x rate, 1); 0: no fade-in
    float noiseGain = 0;      // (padMacroAmbience x 1.05 + 0.45) x NoiseLevel
    float baseCutoff = 0;     // X in Hz
    float lfoAmountScale = 0; // LfoDepth x (padXYX x 1.1 + 0.45)
};

struct PadSynthBlockRates
{
    float sampleRate = 44100;
    PadSynthLayerRates layers[PadSynthSettings::numLayers];

    void derive(const PadSynthSettings& s, double sampleRate);
};

namespace padsynth
{
// sin(2 pi x) for x in cycles: a single-precision Taylor series to the 11th power.
float fastSine(float x) noexcept;
// The two-sample polynomial band-limiting correction.
float polyBlep(float t, float dt) noexcept;
// Oscillator shape `index` (0 sine, 1 triangle, 2 ramp, 3 square, 4+ warm) at phase p.
float oscShape(int index, float p, float dt) noexcept;
// The voice's phase increments for its note, the transpose and the channel's bend.
void updatePitch(PadSynthVoice& v, const PadSynthSettings& s, float bendSemitones, double sampleRate) noexcept;
// Advances an active voice by one sample; adds its output to (left, right).
// Resets the voice to idle when every amp envelope and its tail have ended.
void renderVoiceSample(PadSynthVoice& v, const PadSynthSettings& s, const PadSynthBlockRates& rates, float tailDecay,
                       float& left, float& right) noexcept;
} // namespace padsynth
