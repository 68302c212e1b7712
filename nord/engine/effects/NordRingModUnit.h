#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"

#include <array>
#include <cstdint>

// MOD 1 "RING MOD" and "RING ST": multiplies by a sine of 2.33 Hz to 2664 Hz
// (the stereo variant puts the right side a quarter cycle later). The
// modulation fades in over about 46 ms when the rate is above 0 and fades out
// to a gain of exactly 1 at rate 0.
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordRingModUnit : NordEffectUnitBase
{
    // 129 entries 900 * 2^(i / 12.5) truncated, the last repeating entry 127;
    // an entry times 128 is a phase increment per sample at the reference rate.
    static const std::array<std::int32_t, 129>& frequencyTable() noexcept;

    bool atReference = false;
    bool stereo = false;
    std::uint32_t phase = 0, tickPhase = 0;
    std::uint32_t referenceIncrement = 0, increment = 0;
    float rate = 0.0f, amount = 0.0f;
    float fade = 0.0f;
    float ringSmoothing = 0.99951f;
    float depthTarget = 1.0f, offsetTarget = 1.0f, depth = 1.0f, offset = 1.0f;

    void prepare(double rate) noexcept;
    void setParameters(float rate, float amount, bool stereo) noexcept;
    void reset() noexcept;
    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        phase += increment;
        const float m1 = nordlfo::sineShape(phase) * depth + offset;
        const float m2 = stereo ? nordlfo::sineShape(phase + 0x40000000u) * depth + offset : m1;
        // A NaN or infinite input goes no further than this unit.
        left = nordFiniteOrZero(left);
        right = nordFiniteOrZero(right);
        left *= 1.0f + fade - fade * m1;
        right *= 1.0f + fade - fade * m2;
    }

private:
    void controlStepUpdate() noexcept;
};
