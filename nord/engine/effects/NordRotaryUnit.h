#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/NordFractionalDelay.h"

#include <cstdint>

// One rotor's speed: glides between slow and fast, brakes to a standstill, or
// approaches and stops at a chosen angle.
struct NordRotorSpeed
{
    double current = 0.0, target = 0.0;
    double accelerationStep = 0.0, decelerationStep = 0.0, brakeFactor = 1.0, brakeOffset = 0.0;
    double slow = 0.0, fast = 0.0;
    std::uint32_t stopAngle = 0;
    // 0 running, 1 approaching the stop angle, 2 creeping to it, 3 stopping at once.
    int mode = 0;
    bool holding = false;
};

// The rotary speaker: a treble horn and a bass drum turning at their own
// speeds, heard through a close or an ambient pair of microphones, with a
// drive control. Mono in (left and right summed), stereo out; the audio runs
// in blocks of two samples at 43402.34375 Hz inside the internal-rate wrapper.
// Speeds change every 1200 blocks (55.3 ms). Switching on or off cross-fades
// over 100 blocks (4.6 ms).
// Thread contract: prepare on the preparing thread; the rest on the audio
// thread of the chain (advance runs there while the rotary is not processed).
struct NordRotaryUnit : NordEffectUnitBase
{
    NordRotorSpeed horn, drum;
    std::uint32_t hornPhase = 0, drumPhase = 0, hornIncrement = 0, drumIncrement = 0;
    std::uint32_t modulationIncrement = 0, modulationPhase[2] {};
    std::uint32_t fastRotorIncrement = 0, fastModulationIncrement = 0;
    int speedControl = -1;
    bool freeStop = true, stopPending = false;
    float micTarget = 1.0f, micSmoothed = 1.0f;
    float driveTarget[2] {}, driveSmoothed[2] {};
    float engagePosition = -0.5f, engageStep = -0.01f;
    float envelope = 0.0f, envelopeDecay = 0.999f;
    int stepCounter = 0;

    // Audio state. Histories are stored twice so every read is a straight run.
    float inputS1 = 0.0f, inputS2 = 0.0f;
    float hornLowState = 0.0f, hornCoefficient = 0.0f;
    float hornBodyHistory[1024] {}, drumBodyHistory[1024] {};
    float hornHistory[256] {}, drumHistory[512] {};
    int bodyIndex = 0, hornIndex = 0, drumIndex = 0;
    float hornBiquads[2][4][2] {}, drumBiquads[2][2][2] {};
    float pendingInput[2] {};
    float pendingOutput[2][2] {};
    int blockPosition = 0;

    NordFractionalDelay converter;

    // Host rate; the core runs at 43402.34375 Hz.
    void prepare(double hostRate) noexcept;
    void init() noexcept;
    void reset() noexcept;
    void setSpeed(int control) noexcept;
    // Elapsed control ticks while the rotary is not processed: the rotors keep
    // turning and the audio lines are cleared.
    void advance(int ticks) noexcept;
    // Stop angle for a stop mode 1..6 (0: free stop).
    void setStopMode(int stopMode) noexcept;
    void process(float& left, float& right) noexcept;
    // Two mono samples in, two stereo frames out.
    void processBlock(const float in[2], float out[2][2]) noexcept;

    void speedStep() noexcept;

private:
    void updateIncrements() noexcept;
    void stepRotor(NordRotorSpeed& rotor, std::uint32_t phase, bool& stopFlag) noexcept;
    void clearAudio() noexcept;
    bool hornStopFlag = false, drumStopFlag = false;
};
