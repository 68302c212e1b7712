#pragma once

#include "nord/engine/effects/NordWahFilter.h"

#include <array>

// MOD 1 "A-WAH 1" and "A-WAH 2": the wah filter steered by an envelope
// follower of the input power, measured over each control tick. The second
// variant has a threshold, a faster attack and its own row.
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordAutoWahUnit : NordEffectUnitBase
{
    NordWahFilter filter;
    bool variant = false;
    float rate = 0.0f, amount = 0.0f;
    float sensitivity = 0.0f;
    float mixTarget = -0.5f;
    float releaseCoefficient = 0.99963f, attackCoefficient = 0.9931327f;
    float threshold = 0.0f;
    float powerScale = 2.0f;
    std::array<float, 2> power {}, envelope {};

    void prepare(double rate) noexcept;
    void setParameters(float rate, float amount, bool variant) noexcept;
    // The start state when MOD 1 enters an auto-wah type from another family:
    // the mix at its target, filter, power, envelope and control states zero.
    void reset() noexcept;

    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        left = nordFiniteOrZero(left);
        right = nordFiniteOrZero(right);
        power[0] += left * left;
        power[1] += right * right;
        filter.process(left, right);
    }

private:
    void controlStepUpdate() noexcept;
};
