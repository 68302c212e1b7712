#pragma once

#include "engine/voice/VoiceTone.h"

#include <cstdint>

// The synth settings of one layer, copied whole by NordSynthVoiceSet::setParameters.
// The program mapping fills it; the defaults are those of a fresh layer.
// Only the VoiceFilterSettings record is taken from the engine's voice header
// (its data, not its functions: this library sits below the engine).
struct NordSynthVoiceParameters
{
    int32_t oscillatorKind = 0; // 0 sample, 1 analog, 2 harmonic FM, 3 inharmonic FM, 4 wave
    int32_t oscillatorGroup = 0;
    int32_t oscillatorWave = 0;
    float oscillatorControl = 0.0f;
    int32_t transposeSemitones = 0;
    float fineTuneCents = 0.0f;
    int32_t octaveShift = 0;
    float modEnvAttack = 0.002f, modEnvDecay = 0.25f, modEnvRelease = 0.25f;
    float modEnvAmount = 0.0f;
    uint8_t modEnvToPitch = 0;
    uint8_t modEnvVelocity = 0;
    float ampAttack = 0.0005f, ampDecay = 45.0f;
    uint8_t ampDecayInfinite = 0;
    float ampSustain = 1.0f, ampRelease = 0.35f;
    int32_t ampVelocityMode = 1;
    int32_t sampleStartMode = 0;
    uint8_t sampleLayerFlag = 0;
    VoiceFilterSettings filter;
    int32_t unisonMode = 0;
    int32_t voiceMode = 0; // 0 poly, 1 mono, 2 legato
    int32_t notePriority = 0;
    float glide = 0.0f;
    int32_t vibratoMode = 0;
    float vibratoDelay = 0.35f, vibratoRate = 5.6f, vibratoDepth = 18.0f;
    uint8_t lfoShared = 1;
    int32_t vibratoAmount = 25;
    int32_t lfoWave = 0, lfoDestination = 1;
    float lfoRate = 2.5f, lfoAmount = 0.0f;
    uint8_t lfoTempoSync = 0;
    uint8_t arpOn = 0;
    int32_t arpMode = 0; // 0 single notes, 1 chords, 2 gate
    uint8_t arpPatternOn = 1, arpKeySync = 0, arpSkipPattern = 0;
    int32_t arpNoteOrder = 0; // 0 up, 1 down, 2 up/down, 3 random, 4 as played
    int32_t arpRangeSemitones = 0;
    int32_t arpSteps = 16;
    float arpRate = 8.0f;
    uint8_t arpTempoSync = 0;
    uint32_t arpAccentMask = 0, arpStepMask = 0, arpPanMask = 0;
    float arpGateSmoothing = 1.0f;
    uint8_t sustainEnabled = 1, pitchBendEnabled = 1;
    int32_t pitchBendRange = 2;
    float level = 1.0f, pan = 0.0f;
};
