#pragma once

#include "organ/engine/OrganCoefficients.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavreldaw::organ
{
// One-pole glide of a parameter toward its target.
// Thread contract: owned by one audio-thread module; no locks, no allocation.
struct ParameterSmoother
{
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;

    void configure(double sr, double ms, float initial) noexcept
    {
        coefficient = coeff::timeCoefficient(sr, ms);
        snap(initial);
    }
    void snap(float x) noexcept { current = target = std::isfinite(x) ? x : 0.0f; }
    // Setting a target never moves the current value by itself.
    void setTarget(float x) noexcept { target = x; }
    // A derived target that came out non-finite keeps the previous one.
    void setTargetIfFinite(float x) noexcept
    {
        if (std::isfinite(x))
            target = x;
    }
    float step() noexcept
    {
        current += (target - current) * coefficient;
        return current;
    }
    // Whether the smoother gives one value from the next step on: step()
    // depends on nothing but the current value and the target, so once a step
    // returns the value it started from, bit for bit, every later step
    // returns it too. That value is `value`.
    bool holdsAfterOneStep(float& value) const noexcept
    {
        ParameterSmoother t = *this;
        const float a = t.step();
        const float b = t.step();
        value = a;
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    // The next `count` steps into `out`, stepped one by one only while the
    // value still moves: one that holds gives the same value at every step.
    void stepInto(float* out, int count) noexcept
    {
        float held = 0.0f;
        if (holdsAfterOneStep(held))
        {
            current = held;
            std::fill(out, out + count, held);
        }
        else
            for (int j = 0; j < count; ++j)
                out[j] = step();
    }
};
} // namespace tavreldaw::organ
