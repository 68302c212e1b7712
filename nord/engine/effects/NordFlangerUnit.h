#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/detail/NordDelayLines.h"
#include "nord/engine/effects/detail/NordLinearTap.h"

#include <array>
#include <cstdint>

// MOD 2 "FLANG 1" and "FLANG 2": a delay of 198 +- 2w reference samples swept
// by a triangle, with negative feedback above 30 % amount. "FLANG 1" sweeps
// the right side against the left.
// Thread contract: prepare on the preparing thread (allocates the lines); the
// rest on the audio thread.
struct NordFlangerUnit : NordEffectUnitBase
{
    bool atReference = false;
    double rateRatioExact = 48000.0 / kReferenceRate;
    bool variant = false;
    std::uint32_t phase = 0, increment = 0;
    float rate = 0.0f, amount = 0.0f;
    float widthTarget = 0.0f, baseTarget = 0.0f, feedbackTarget = 0.0f;
    float width = 0.0f, base = 0.0f, feedbackAmount = 0.0f;
    std::array<NordLinearTap, 2> taps {};
    std::array<float, 2> feedback {};
    std::uint32_t index = 0;
    NordDelayLines lines;

    void prepare(double rate);
    void setParameters(float rate, float amount, bool variant) noexcept;
    void reset() noexcept;

    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        left = processChannel(lines.left, 0, nordFiniteOrZero(left));
        right = processChannel(lines.right, 1, nordFiniteOrZero(right));
        ++index;
    }

private:
    void controlStepUpdate() noexcept;
    NordLinearTap tapFor(float position) const noexcept;

    float processChannel(std::vector<float>& line, int ch, float x) noexcept
    {
        lines.at(line, index) = x + feedback[(size_t) ch];
        const float y = -taps[(size_t) ch].read(line, lines.mask, index);
        feedback[(size_t) ch] = y * feedbackAmount;
        return 0.72f * x - 0.774f * y;
    }
};
