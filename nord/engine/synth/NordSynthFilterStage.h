#pragma once

#include "engine/dsp/VoiceFilter.h"
#include "engine/voice/VoiceTone.h"
#include "nord/engine/synth/NordSynthEnvelope.h"

#include <cstdint>

// The clamps a channel applies to its filter settings before any voice uses
// them (the same limits as the engine's channel sanitiser; kept here because
// this library sits below the engine): type 0..5, cutoff 13.97..32000 Hz
// (18000 when not finite), resonance 0..1, key track and drive 0..3, envelope
// amount -1..1, envelope times within 0.5 ms / 1 ms / 3 ms .. 45 s.
VoiceFilterSettings nordSanitiseFilterSettings(VoiceFilterSettings s) noexcept;

// The per-frame filter stage of one synth voice: the filter envelope, the
// coefficient update (at most every 8 frames unless the type or the resonance
// jumps), the velocity brightness shelf and the shared multimode voice filter.
// A filter whose output turns NaN or infinite is cleared and gives silence for
// that frame; outputs are clamped to -8..8.
// Thread contract: touched only by the thread rendering the voice.
struct NordSynthFilterStage
{
    VoiceFilter filter;
    double filterRate = 0.0;
    NordSynthEnvelope envelope;
    float brightCoefficient = 0.0f, brightAmount = 0.0f;
    float brightState[2] {};
    int32_t brightVelocity = -1;
    int32_t countdown = 0;
    // Cached update inputs.
    int32_t cType = -1, cKeyTrack = -1, cKey = -1, cVelocity = -1, cDrive = -1;
    float cCutoff = -1.0f, cResonance = -1.0f, cEnvAmount = 2.0f, cEnvValue = 2.0f;
    uint8_t cVelocityFlag = 0, cOn = 0;
    // The design last handed to the filter.
    int32_t dType = -1, dDrive = -1;
    float dCutoff = -1.0f, dResonance = -1.0f;
    int32_t updates = 0; // coefficient updates since the note started (tests read it)

    // Note start: prepares the filter for the rate when it changed and clears its state.
    void start(double rate) noexcept;
    void resetFilterState() noexcept;
    // The filter envelope's coefficients from (sanitised) settings.
    void setupEnvelope(const VoiceFilterSettings& s) noexcept;
    // One frame in place. `settings` are the frame's (already sanitised).
    void process(float& left, float& right, const VoiceFilterSettings& settings, int key, int velocity) noexcept;

    // The cutoff the update designs for (key tracking and envelope applied).
    static float modulatedCutoff(const VoiceFilterSettings& s, int key, int velocity, float env, double rate) noexcept;

private:
    void update(const VoiceFilterSettings& s, int key, int velocity, float env) noexcept;
};
