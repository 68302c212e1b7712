#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"

#include <array>
#include <cstdint>

// MOD 2 "PHAS 2": three second-order state-variable allpass stages per
// channel swept by a sine, with feedback taken from the left chain into both.
// The band states are limited to magnitude 1 so the loop cannot run away.
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordPhaser2Unit : NordEffectUnitBase
{
    static constexpr float kStageDamping = 1.484376f;

    struct Stage
    {
        float band = 0.0f, low = 0.0f;
    };

    bool atReference = false;
    double warpRatio = kReferenceRate / 48000.0;
    std::uint32_t phase = 0, increment = 0;
    float rate = 0.0f, amount = 0.0f;
    float depthTarget = 0.0f, depth = 0.0f;
    float depthSmoothing = 0.99523f, depthGain = 1.0f - 0.99523f;
    float stageFrequency = 0.0f;
    std::array<std::array<Stage, 3>, 2> stages {};
    float feedback = 0.0f;

    void prepare(double rate) noexcept;
    void setParameters(float rate, float amount) noexcept;
    void reset() noexcept;

    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        const float fb = feedback * depth;
        const float x0 = nordFiniteOrZero(left), x1 = nordFiniteOrZero(right);
        const float u0 = runStages(stages[0], fb + x0);
        const float u1 = runStages(stages[1], fb + x1);
        feedback = u0;
        left = -0.73f * x0 - 0.7f * u0;
        right = -0.73f * x1 - 0.7f * u1;
    }

private:
    void controlStepUpdate() noexcept;

    float runStages(std::array<Stage, 3>& chain, float u) const noexcept
    {
        const float a = stageFrequency, q = kStageDamping;
        for (Stage& s : chain)
        {
            const float l = a * s.band + s.low;
            const float hp = u - l - q * s.band;
            const float b = hp * a + s.band;
            // Written so that NaN lands on a bound.
            s.band = b < 1.0f ? (b > -1.0f ? b : -1.0f) : 1.0f;
            s.low = l;
            u = hp + l - q * s.band;
        }
        return u;
    }
};
