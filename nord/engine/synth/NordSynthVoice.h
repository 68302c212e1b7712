#pragma once

#include "nord/engine/synth/NordSynthEnvelope.h"
#include "nord/engine/synth/NordSynthFilterStage.h"
#include "nord/engine/synth/NordSynthSampleBank.h"
#include "nord/engine/synth/NordSynthSampleModulation.h"
#include "nord/engine/synth/NordSynthZoneTone.h"

#include <cstdint>

// The oscillators' per-voice state: operator phases, the voice's random table,
// the phase words of the stacked oscillators, the wave-smoothing ring and a
// work area the oscillators keep between frames. Cleared at every note start.
struct NordSynthOscillatorState
{
    double phases[4] {};
    double random[16] {};
    uint32_t phaseWords[8] {};
    float ring[130] {};
    int32_t ringCount = 4, ringIndex = 0;
    double wavetablePhase = 0.0;
    double operatorValues[4] {};
    float work[64] {};
};

// One key entry of the arpeggiator's held-key list.
struct NordSynthHeldNote
{
    bool active = false, keyDown = false, sustained = false;
    int32_t note = 60;
    float velocity = 0.8f, gain = 1.0f;
    uint64_t order = 0;
};

// The last output of a stopped voice, ramped linearly to zero so it never clicks.
struct NordSynthDeclickTail
{
    bool active = false;
    float left = 0.0f, right = 0.0f;
    int32_t position = 0, length = 128;
};

// One voice of the synth voice set (184 per set).
// Thread contract: touched only by the thread rendering the set.
struct NordSynthVoice
{
    bool active = false, keyDown = false, sustained = false, byArpeggiator = false, arpReleaseMark = false;
    int32_t note = 60, velocityStep = 100;
    uint64_t startOrder = 0, noteId = 0;
    float currentPitch = 60.0f, targetPitch = 60.0f, pitchOffset = 0.0f;
    float zoneGain = 1.0f, velocityGain = 1.0f, velocityGainTarget = 1.0f, unisonGain = 1.0f;
    float panPosition = 0.0f, layerValue[2] { 1.0f, 1.0f };
    float panLeft = 1.0f, panRight = 1.0f, lastLeft = 0.0f, lastRight = 0.0f;
    int32_t leader = -1, followerCount = 0;
    float followerPanLeft = 1.0f, followerPanRight = 1.0f;

    // Sample playback.
    const NordSynthSampleZone* zone = nullptr;
    const NordSynthSample* sample = nullptr;
    double samplePosition = 0.0;
    float loopGain = 1.0f, startFade = 1.0f;
    bool looped = false;
    NordSynthSampleModulation sampleMod;
    NordSynthZoneTone zoneTone;

    NordSynthOscillatorState osc;
    float lastPitchSum = -1.0e9f;
    double increment = 0.0;

    float glideRate = 1.0e9f, timeSinceStart = 0.0f, detuneFactor = 1.0f;
    double lfoPhase = 0.0, vibratoPhase = 0.0;
    float lfoRandom = 0.0f;
    uint32_t randomState = 0x12345678u;

    NordSynthEnvelope amp, mod;
    NordSynthFilterStage tone;
};
