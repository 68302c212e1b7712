#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/detail/NordChorusTap.h"
#include "nord/engine/effects/detail/NordDelayLines.h"

#include <cstdint>

// MOD 2 "CHOR 1" (and the delay's first chorus): two taps per side on
// triangles a quarter cycle apart, the right side mirrored, added to the dry
// signal. Amount 0 is transparent (wet 0, dry 1).
// Thread contract: prepare on the preparing thread (allocates the lines); the
// rest on the audio thread.
struct NordChorusUnit : NordEffectUnitBase
{
    std::uint32_t phase = 0, increment = 0;
    float rate = 0.0f, amount = 0.0f;
    float baseA = 35.0f, baseB = 62.0f;
    float depthATarget = 0.0f, depthBTarget = 0.0f, wetATarget = 0.0f, wetBTarget = 0.0f, dryTarget = 1.0f;
    float depthA = 0.0f, depthB = 0.0f, wetA = 0.0f, wetB = 0.0f, dry = 1.0f;
    bool settled = false;
    // Left A, left B, right A, right B.
    NordChorusTap taps[4];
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
        const float* l = lines.left.data();
        const float* r = lines.right.data();
        left = taps[0].read(l, lines.mask, index) * wetA + taps[1].read(l, lines.mask, index) * wetB + x0 * dry;
        right = taps[2].read(r, lines.mask, index) * wetA + taps[3].read(r, lines.mask, index) * wetB + x1 * dry;
        ++index;
    }

private:
    void controlStepUpdate() noexcept;
};
