#pragma once

#include "engine/dsp/VoiceFilter.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

// A channel's tone-stage settings for its sample voices (one record per channel
// per block). sharedFilter routes design and processing to the voice's
// VoiceFilter instead of the state-variable stages.
struct VoiceFilterSettings
{
    std::uint8_t on = 0;
    std::int32_t type = 1; // 0 LP12, 1 LP24, 2 LP M, 3 LP+HP, 4 BP, 5 HP
    float cutoff = 18000.0f;
    float resonance = 0.0f;
    std::int32_t keyTrack = 0; // Off, 1/3, 2/3, 1:1
    std::int32_t drive = 0;
    float envAmount = 0.0f;
    float envAttack = 0.001f, envDecay = 45.0f, envRelease = 0.55f;
    std::uint8_t velocity = 0;
    std::uint8_t bright = 0;
    std::uint8_t sharedFilter = 0;

    // The lowest cutoff a voice filter takes (Hz).
    static constexpr float minimumCutoff = 13.97f;

    // Every channel's settings pass here in every block: inline.
    static VoiceFilterSettings sanitise(VoiceFilterSettings s) noexcept
    {
        s.type = juce::jlimit(0, 5, s.type);
        s.keyTrack = juce::jlimit(0, 3, s.keyTrack);
        s.drive = juce::jlimit(0, 3, s.drive);
        s.cutoff = std::isfinite(s.cutoff) ? juce::jlimit(minimumCutoff, 32000.0f, s.cutoff) : 18000.0f;
        s.resonance = (!std::isfinite(s.resonance) || s.resonance < 0.0f) ? 0.0f : juce::jmin(s.resonance, 1.0f);
        s.envAmount = std::isfinite(s.envAmount) ? juce::jlimit(-1.0f, 1.0f, s.envAmount) : 0.0f;
        s.envAttack = std::isfinite(s.envAttack) ? juce::jlimit(0.0005f, 45.0f, s.envAttack) : 0.001f;
        s.envDecay = std::isfinite(s.envDecay) ? juce::jlimit(0.001f, 45.0f, s.envDecay) : 45.0f;
        s.envRelease = std::isfinite(s.envRelease) ? juce::jlimit(0.003f, 45.0f, s.envRelease) : 0.55f;
        return s;
    }
    bool toneOn() const noexcept { return on != 0 || bright != 0; }
};

// The per-voice filter envelope (linear attack, exponential decay and release
// reaching 1 % within their times).
struct VoiceEnvelope
{
    double rate = 48000.0;
    float value = 0.0f, attackIncrement = 1.0f, decayCoefficient = 0.0f, releaseCoefficient = 0.0f, sustain = 1.0f;
    std::int32_t state = 0; // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release

    void compute(float attack, float decay, float sustainLevel, float release) noexcept;
    // Sets the coefficients from the settings (decay 45 s or more holds at full level).
    void computeFrom(const VoiceFilterSettings& s) noexcept;
    float step() noexcept;
};

// The per-voice tone state: brightness boost, drive, two state-variable stages
// (or the shared VoiceFilter), the filter envelope and the coefficient cache.
// Thread contract: touched only by the thread rendering the voice.
struct VoiceDspState
{
    float ic[2][2][2] {}; // [stage][side][ic1, ic2]
    float a1[2] { 1, 1 }, a2[2] {}, a3[2] {}, k[2] { 1.4142135f, 1.4142135f };
    float brightState[2] {};
    VoiceFilter filter;
    double filterRate = 0.0;
    std::int32_t cachedDrive = -1;
    std::uint8_t cachedOn = 0;
    VoiceEnvelope envelope;
    double rate = 44100.0;
    float brightCoefficient = 0.0f, brightAmount = 0.0f;
    float cResonance = -1, cCutoff = -1, cEnvAmount = 2, cEnvValue = 2;
    std::int32_t cType = -1, cKeyTrack = -1, cKey = -1, cVelocity = -1, cBrightVelocity = -1;
    std::uint8_t cVelocityFlag = 0;
    std::int32_t countdown = 0;
    std::int32_t sType = -1, sDrive = -1;
    float sCutoff = -1, sResonance = -1;

    // Note start: prepares the filter for the rate when it changed, resets, starts the envelope.
    void start(double engineRate, const VoiceFilterSettings& s) noexcept;
    // Note off: the envelope's coefficients from the current settings, then its release.
    void release(const VoiceFilterSettings& s) noexcept;
    void reset() noexcept;
    void updateCoefficients(const VoiceFilterSettings& s, int key, int velocity, float env) noexcept;
    static float modulatedCutoff(float f, const VoiceFilterSettings& s, int key, int velocity, float env, double rate) noexcept;
    // The per-sample stage on a frame pair, in place.
    void processSample(float& left, float& right, const VoiceFilterSettings& s, int key, int velocity) noexcept;
};

// One state-variable stage's coefficients for frequency f and damping d.
void designSvfStage(float f, float d, double rate, float& a1, float& a2, float& a3, float& k) noexcept;
