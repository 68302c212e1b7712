#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/NordFractionalDelay.h"

#include <cstdint>

// The layer's amplifier ("AMP SIM/EQ" with "AMP DRIVE"): ten types. 1..6 are
// amplifier-and-speaker models (a preamp with two voicing filters around a
// table saturator, then a speaker cabinet of a 128-tap head and a twelve-
// section recursive tail), 0 and 7 a plain drive stage, 8 and 9 a resonant
// tone filter steered by the equaliser's mid controls in front of the drive.
// All of it runs at 86804.6875 Hz inside the internal-rate wrapper, so it
// sounds the same at every host rate; at drive 0 the drive stage is silent.
// Thread contract: prepare on the preparing thread; setParameters, reset and
// process on the audio thread of the chain.
struct NordAmpUnit : NordEffectUnitBase
{
    int type = 0;
    // Drive stage.
    float driveValue = 0.0f, driveTarget = 0.0f, driveSmoothed = 0.0f;
    float driveSmoothing = 0.9771f, dcCoefficient = 3.6185e-4f;
    float preGain = 0.0f, postGain = 0.0f, wetMix = 0.0f;
    std::uint32_t cachedDriveBits = 0;
    bool driveValid = false;
    float drivePrevious[2] {}, driveHighPass[2] {};
    // Tone stage.
    float toneFrequencyTarget = 0.0f, toneDampingATarget = 0.0f, toneDampingBTarget = 0.0f;
    float toneFrequency = 0.0f, toneDampingA = 0.0f, toneDampingB = 0.0f;
    float inputGain = 1.0f, toneF = 0.0f, toneD = 0.0f, toneG = 1.0f;
    bool toneValid = false, twoStage = false;
    struct ToneChannel
    {
        float b1 = 0.0f, b2 = 0.0f, l1 = 0.0f, l2 = 0.0f, previousInput = 0.0f, previousMid = 0.0f;
    };
    ToneChannel tone[2];
    // Preamp stage.
    int preampSet = 0;
    float preampDriveTarget = 0.0f, preampDrive = 0.0f;
    float preampPreGain = 0.0f, preampPostGain = 0.0f, preampWet = 0.0f, preampDry = 1.0f;
    int cachedPreampSet = -1;
    std::uint32_t cachedPreampDriveBits = 0;
    struct PreampChannel
    {
        float s1a = 0.0f, s2a = 0.0f, s1b = 0.0f, s2b = 0.0f;
        float inU = 0.0f, inH = 0.0f, outU = 0.0f, outH = 0.0f;
    };
    PreampChannel preamp[2];
    // Cabinet stage: histories of input / 128, stored twice for straight reads.
    int cabinetSet = 0;
    struct CabinetChannel
    {
        float history[512] {};
        float s1[12] {}, s2[12] {};
    };
    CabinetChannel cabinet[2];
    int historyIndex = 0;

    NordFractionalDelay converter;

    // Host rate; the unit itself runs at the reference rate.
    void prepare(double hostRate) noexcept;
    // Type 0..9, drive 0..1, tone position 0..127 (the mid-frequency control)
    // and tone gain in quarter decibels -60..60 (the mid gain control).
    void setParameters(int ampType, float drive, float tonePosition, float toneGainIndex) noexcept;
    // At prepare and whenever the chain sees the type change or the amp level
    // rise from zero: smoothed values take their targets, all states 0.
    void reset() noexcept;
    void process(float& left, float& right) noexcept;
    // One frame at the inner rate through the type's stages.
    void processInternal(float& left, float& right) noexcept;

    // Table reads, exposed for tests.
    static float saturate(float x) noexcept;
    // Pre-gain and post-gain tables interpolated at drive d (0..1).
    static float preGainTable(float d) noexcept;
    static float postGainTable(float d) noexcept;
    static float toneFrequencyAt(float position) noexcept;

private:
    void driveTick() noexcept;
    void toneTick() noexcept;
    void preampTick() noexcept;
    float driveSample(int channel, float x) noexcept;
    float toneSample(int channel, float x) noexcept;
    float preampSample(int channel, float x) noexcept;
    float cabinetSample(int channel, float x) noexcept;
    void clearIfNotFinite() noexcept;
};
