#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"

#include <array>
#include <cstdint>

// MOD 2 "PHAS 1": four first-order allpass stages per channel swept by a
// triangle along a logarithmic table, with instantaneous feedback resolved by
// a precomputed input scale (no iteration) and a low-cut on the output. The
// sweep's lower bound is taken over only at the top of the triangle, so a knob
// move does not make the sweep jump at its low end.
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordPhaserUnit : NordEffectUnitBase
{
    struct Channel
    {
        std::array<float, 4> stages {};
        float bandState = 0.0f, lowCutState = 0.0f, feedback = 0.0f;
    };

    bool atReference = false;
    double warpRatio = kReferenceRate / 48000.0;
    std::uint32_t phase = 0, increment = 0;
    float rate = 0.0f, amount = 0.0f;
    float lowTarget = 0.0f, highTarget = 0.0f, low = 0.0f, high = 0.0f;
    float amountTarget = 0.0f, amountSmoothed = 0.0f;
    float coefficient = 0.0f, stageCoefficient = 0.0f, previousStageCoefficient = 0.0f;
    float feedbackShape = 0.0f, feedbackPole = 0.0f, inputScale = 1.0f;
    float lowCutCoefficient = 0.0f, lowCutDepth = 0.0f, outputScale = 1.5f, feedbackGain = 0.0f;
    float bandPole = 0.25f, bandPoleComplement = 0.75f;
    std::array<Channel, 2> channels {};

    void prepare(double rate) noexcept;
    void setParameters(float rate, float amount) noexcept;
    // The start state (also when MOD 2 enters this type from another).
    void reset() noexcept;

    void process(float& left, float& right) noexcept
    {
        // The sample of a control tick still runs on the stages' old coefficient.
        previousStageCoefficient = stageCoefficient;
        if (controlTick())
            controlStepUpdate();
        left = processChannel(channels[0], nordFiniteOrZero(left), previousStageCoefficient);
        right = processChannel(channels[1], nordFiniteOrZero(right), previousStageCoefficient);
    }

private:
    void controlStepUpdate() noexcept;

    float processChannel(Channel& ch, float input, float c) noexcept
    {
        const float x = (ch.feedback + input) * inputScale;
        float u = x;
        for (float& s : ch.stages)
        {
            const float t = u - s;
            s = s + c * t;
            u = s - t;
        }
        const float y = u;
        ch.bandState = ch.bandState + 2.0f * bandPole * (y - ch.bandState);
        const float h = (x + y) / 2.0f;
        const float v = (h - ch.lowCutState) * lowCutCoefficient;
        const float l = ch.lowCutState + v;
        ch.lowCutState = l + v;
        const float p = feedbackPole;
        const auto& s = ch.stages;
        ch.feedback = feedbackGain
                      * (bandPole * feedbackShape * (p * p * p * s[0] + p * p * s[1] + p * s[2] + s[3])
                         + bandPoleComplement * ch.bandState);
        return (h - lowCutDepth * l) * outputScale;
    }
};
