#pragma once

#include "organ/engine/OrganCoefficients.h"

#include <cmath>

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
};
} // namespace tavreldaw::organ
