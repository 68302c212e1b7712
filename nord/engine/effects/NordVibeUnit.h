#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/detail/NordCrossover.h"
#include "nord/engine/effects/detail/NordDelayLines.h"

#include <array>
#include <cstdint>

// MOD 2 "VIBE 1" and "VIBE 2" (and the delay's vibe): a vibrato of three
// modulated second-order allpass stages per channel. In its chorus form the
// band between about 300 Hz and 1300 Hz of a fixed-delay copy is added, in
// phase on the left and in opposite phase on the right.
// Thread contract: prepare on the preparing thread (allocates the lines); the
// rest on the audio thread.
struct NordVibeUnit : NordEffectUnitBase
{
    struct Stage
    {
        float band = 0.0f, low = 0.0f;
    };

    NordDelayLines lines;
    std::uint32_t index = 0;
    std::int32_t vibeDelay = 1;
    std::array<std::array<Stage, 3>, 2> stages {};
    NordCrossoverCoefficients crossover;
    std::array<NordCrossoverState, 2> crossoverStates {};
    std::uint32_t phase = 0, increment = 0, phaseOffsetRight = 0;
    bool chorusMode = false;
    float rate = 0.0f, amount = 0.0f;
    float depth = 0.0f, centre = 0.0401f, swing = 0.0322f, stageDamping = 1.5073f;
    float coefficientLeft = 0.0401f, coefficientRight = 0.0401f;

    void prepare(double rate);
    void setParameters(float rate, float amount, bool chorusVariant, bool delayEffect) noexcept;
    void reset() noexcept;

    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        const float b0 = runStages(stages[0], coefficientLeft, nordFiniteOrZero(left));
        const float b1 = runStages(stages[1], coefficientRight, nordFiniteOrZero(right));
        const std::uint32_t back = index - (std::uint32_t) vibeDelay;
        const float d0 = lines.at(lines.left, back), d1 = lines.at(lines.right, back);
        lines.at(lines.left, index) = b0;
        lines.at(lines.right, index) = b1;
        if (chorusMode)
        {
            left = crossoverStates[0].process(crossover, b0, d0);
            right = crossoverStates[1].process(crossover, b1, -d1);
        }
        else
        {
            left = b0;
            right = b1;
        }
        ++index;
    }

private:
    void controlStepUpdate() noexcept;
    float coefficientAt(std::uint32_t p) const noexcept;

    float runStages(std::array<Stage, 3>& chain, float a, float b) const noexcept
    {
        const float q = stageDamping;
        for (Stage& s : chain)
        {
            const float l = a * s.band + s.low;
            const float h = b - l - q * s.band;
            s.band = a * h + s.band;
            s.low = l;
            b = h + l - q * s.band;
        }
        return b;
    }
};
