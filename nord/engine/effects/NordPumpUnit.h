#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"

#include <cstdint>

// MOD 1 "PUMP LFO": at each cycle start the gain falls to 1 - depth (softened
// by smoothing) and recovers along a curve to 1, the side-chain "pumping" of
// a compressor keyed by a beat. "PUMP PED" has no state: pedalGain.
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordPumpUnit : NordEffectUnitBase
{
    std::uint32_t phase = 0, increment = 0;
    float rate = 0.0f, amount = 0.0f, syncHz = 0.0f;
    float depth = 0.0f;
    float pumpSmoothing = 0.99f;
    float envelope = 0.0f;
    float gain = 1.0f;

    void prepare(double rate) noexcept;
    void setParameters(float rate, float amount, float syncHz) noexcept;
    // The start state when the chain switches MOD 1 to this unit.
    void restart() noexcept;
    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        // A NaN or infinite input goes no further than this unit.
        left = nordFiniteOrZero(left);
        right = nordFiniteOrZero(right);
        left *= gain;
        right *= gain;
    }

    // "PUMP PED": the gain from the chain's smoothed MOD 1 level m (0..1),
    // ducking the layer down to 0.1.
    static float pedalGain(float m) noexcept { return 1.0f - 0.9f * m; }

private:
    void controlStepUpdate() noexcept;
};
