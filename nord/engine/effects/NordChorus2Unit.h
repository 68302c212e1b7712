#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/detail/NordChorusTap.h"
#include "nord/engine/effects/detail/NordCrossover.h"
#include "nord/engine/effects/detail/NordDelayLines.h"

#include <array>
#include <cstdint>

// MOD 2 "CHOR 2" (and the delay's second chorus): one tap on a smoothed
// triangle, negated on the right, replaces the band between about 300 Hz and
// 1300 Hz of the dry signal.
// Thread contract: prepare on the preparing thread (allocates the lines); the
// rest on the audio thread.
struct NordChorus2Unit : NordEffectUnitBase
{
    std::uint32_t phase = 0, increment = 0;
    float rate = 0.0f, amount = 0.0f;
    float triangleSmoothing = 0.9998f, smoothedTriangle = 0.0f;
    float baseTarget = 113.0f, depthTarget = 24.0f, base = 113.0f, depth = 24.0f;
    NordChorusTap tap = NordChorusTap::at(8.0f);
    NordCrossoverCoefficients crossover;
    std::array<NordCrossoverState, 2> crossoverStates {};
    std::uint32_t index = 0;
    NordDelayLines lines;

    void prepare(double rate);
    void setParameters(float rate, float amount) noexcept;
    void reset() noexcept;

    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        const float x0 = nordFiniteOrZero(left), x1 = nordFiniteOrZero(right);
        lines.at(lines.left, index) = x0;
        lines.at(lines.right, index) = x1;
        const float w0 = tap.read(lines.left.data(), lines.mask, index);
        const float w1 = -tap.read(lines.right.data(), lines.mask, index);
        left = crossoverStates[0].process(crossover, x0, w0);
        right = crossoverStates[1].process(crossover, x1, w1);
        ++index;
    }

private:
    void controlStepUpdate() noexcept;
};
