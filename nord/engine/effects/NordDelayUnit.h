#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"
#include "platform/PageMemory.h"

#include <cstdint>
#include <vector>

// The delay's flam effect: the left send replaced by itself 41.4 ms (effect 7)
// or 82.7 ms (effect 8) earlier, kept in 16-bit compact samples.
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordFlamDelay
{
    std::vector<std::uint16_t> ring;
    int mask = 0, writeIndex = 0, delay = 1;
    void prepare(double rate);
    void setEffect(int effect, double rate) noexcept;
    void reset() noexcept;
    float process(float x) noexcept;
};

// The delay's diffuser: per channel four Schroeder allpasses (gain 0.7) in
// series on compact-sample memories; effect 9 mixes it half and half with the
// send, effect 10 replaces the send with it.
// Thread contract: as NordFlamDelay.
struct NordDelayDiffuser
{
    static constexpr int kLines = 8;
    std::vector<std::uint16_t> memory;
    int offset[kLines] {}, length[kLines] {}, position[kLines] {};
    float dry = 0.707f, wet = 0.707f;
    void prepare(double rate);
    void setEffect(int effect) noexcept;
    void reset() noexcept;
    void process(float& left, float& right) noexcept;
};

// Effects 1..6 of the delay run on modulation units of their own (ensemble,
// vibe, chorus 1 and 2). The chain that owns those units hands them in
// through this hook; without one these effects leave the send unchanged.
struct NordDelaySendEffect
{
    void* owner = nullptr;
    // Runs the sub-unit for `effect` (1..6) on the send frame, in place.
    void (*apply)(void* owner, int effect, float& left, float& right) noexcept = nullptr;
};

// The layer delay ("DELAY"): a stereo line of up to about 1.52 s in compact
// 16-bit samples with a filtered feedback path, an automatic loop-level
// control, an optional soft saturator and darkening output filter ("DELAY:
// ANALOG"), ping-pong routing and effects on the signal entering the line.
// The output is the dry input scaled by the dry gain plus the line's return;
// the chain mixes it by its delay level.
// Thread contract: prepare on the preparing thread (it sizes the memories);
// setParameters, reset and process on the audio thread of the chain.
struct NordDelayUnit : NordEffectUnitBase
{
    bool atReferenceRateFlag = false;
    std::int32_t halfTick = 1, tickPosition = 0;
    // Left and right interleaved, written in order from frame 0 after each
    // clear, so reset() clears only what was written (see lineWrapped).
    tavrelplatform::pages::ZeroedVector<std::uint16_t> line;
    std::int32_t lineLength = 1024, writeIndex = 0, delaySamples = 1;
    bool lineWrapped = false; // the whole line has been written since it was clear
    float time = 0.0f, lastTime = -1.0f, mix = 0.0f, feedback = 0.0f;
    bool pingPong = false, analog = false;
    int filterMode = 0, effect = 0;

    // Send matrix: direct input gains, mono-sum gains, return gains (left
    // line from left and right return, right line from left and right).
    enum Matrix
    {
        gL, gR, mL, mR, fLL, fLR, fRL, fRR, dry, saturation, highPole, lowPole, kMatrixSize
    };
    float target[kMatrixSize] {}, smoothed[kMatrixSize] {};
    float highScale = 0.0f, lowScale = 0.0f;
    float outputPole = 0.0f, outputScale1 = 1.0f, outputScale2 = 0.0f;
    float loopGainLeft = 1.0f, loopGainRight = 1.0f;
    // Send left/right, loop left/right, two spare.
    float peaks[6] {};
    float levelSmoothing = 0.9998f, peakDecay = 0.9998f;
    float sendRing[16][2] {};
    float returnRing[8][2] {};
    struct Channel
    {
        float highState = 0.0f, lowState = 0.0f, outputState = 0.0f;
    };
    Channel channels[2];
    bool settled = false;

    NordFlamDelay flam;
    NordDelayDiffuser diffuser;

    NordDelayUnit();
    void prepare(double rate);
    // Time in seconds; mix and feedback 0..127; filter mode 0 flat, 1
    // low-pass, 2 high-pass, 3 band-pass; effect 0 none, 1..10.
    void setParameters(float timeSeconds, float mixValue, float feedbackValue, bool pingPongOn, int mode,
                       bool analogOn, int effectNumber) noexcept;
    void reset() noexcept;
    void process(float& left, float& right, const NordDelaySendEffect& sendEffect = {}) noexcept;

    static float saturate(float v) noexcept;

private:
    void controlStepUpdate() noexcept;
};
