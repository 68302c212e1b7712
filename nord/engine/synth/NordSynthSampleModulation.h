#pragma once

#include "nord/engine/synth/NordSynthSampleBank.h"
#include "nord/engine/synth/NordSynthZoneTone.h"

#include <cstdint>

// What a sample voice takes from the bank's settings at note start (key-scaled
// release and attack offsets, tremolo, vibrato, tone pole and drift depths)
// and the modulation it runs while it sounds: vibrato with random rate and
// depth, a slow random drift, tremolo and a modulated tone pole.
// Thread contract: per-voice data, touched by the thread rendering the voice.
struct NordSynthSampleModulation
{
    int32_t releaseOffset = 0, attackFloor = 0;
    bool attackVelocity = false;
    float tremoloDepth = 0.0f, vibratoDepth = 0.0f;
    bool toneEnable = false, toneModulation = false;
    float toneBasePole = 0.0f;
    double driftRate = 0.0;
    float driftPitch = 0.0f, driftAmplitude = 0.0f, driftTone = 0.0f;
    float randomRateSpread = 0.0f, randomDepthSpread = 0.0f, randomDepth = 0.0f;
    float vibratoRampStart = -0.9f;
    // Running state.
    double vibratoPhase = 0.0, driftPhase = 0.0;
    float rateFactor = 1.0f, depthFactor = 1.0f, nextDepthFactor = 1.0f;
    float ramp = -0.9f, amount = 0.0f;
    float driftValue = 0.0f, driftStep = 0.0f;
    float tonePole = 0.0f, toneState[2] {};
    uint32_t frameCounter = 0;
};

// The block values the sample modulation reads.
struct NordSynthSampleModulationBlock
{
    bool vibratoOn = false;
    double vibratoIncrement = 0.0;
    float rampStep = 0.0f, amountTarget = 0.0f, amountPole = 0.0f;
    double rate = 48000.0;
};

namespace NordSynth
{
// Note start of a sample voice at key k (the settings are clamped where they index).
void startSampleModulation(NordSynthSampleModulation& m, NordSynthZoneTone& tone, const NordSynthSampleSettings& s,
                           int key, int velocity, bool attackVelocity, bool fixedTone, double rate) noexcept;
// One frame: the pitch offset in semitones and the amplitude factor.
void sampleModulationFrame(NordSynthSampleModulation& m, uint32_t& randomState, const NordSynthSampleModulationBlock& b,
                           float& pitch, float& amplitude) noexcept;
// The key-scaled value of a three-byte setting (each byte minus `bias`) at key offset x.
float keyScaled(const uint8_t* bytes, int bias, int x) noexcept;
} // namespace NordSynth
