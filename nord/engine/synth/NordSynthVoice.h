#pragma once

#include "nord/engine/synth/NordSynthEnvelope.h"
#include "nord/engine/synth/NordSynthFilterStage.h"
#include "nord/engine/synth/NordSynthSampleBank.h"
#include "nord/engine/synth/NordSynthSampleModulation.h"
#include "nord/engine/synth/NordSynthZoneTone.h"
#include "nord/engine/synth/osc/NordSynthOscillatorVoice.h"

#include <cstdint>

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

    NordSynthOscillatorVoice osc;
    // FM kinds: the operator settings last worked out (recomputed only when
    // their inputs change) and the half-band decimator's allpass states.
    struct FmCache
    {
        double increment = -1.0, ratio = -1.0, rate = -1.0;
        float pitch = -1.0e9f, control = -1.0f;
        int32_t group = -1;
        double keyScale = 0.0, a0 = 0.0, a1 = 0.0, a2 = 0.0, limit1 = 0.0, limit2 = 0.0;
        double index1 = 0.0, index2 = 0.0;
        float allpassIn[4] {}, allpassOut[4] {};
    } fm;
    float work = 0.0f; // free for a test's stand-in oscillator
    float lastPitchSum = -1.0e9f;
    double increment = 0.0;

    float glideRate = 1.0e9f, timeSinceStart = 0.0f, detuneFactor = 1.0f;
    double lfoPhase = 0.0, vibratoPhase = 0.0;
    float lfoRandom = 0.0f;
    uint32_t randomState = 0x12345678u;

    NordSynthEnvelope amp, mod;
    NordSynthFilterStage tone;
};
