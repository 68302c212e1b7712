/*
 * Follows the input power of each side with an envelope and steers the wah filter from it: process
 * sums squares between control ticks, and the tick turns each sum into a filter control.
 */
#include "nord/engine/effects/NordAutoWahUnit.h"

#include <algorithm>
#include <cmath>

void NordAutoWahUnit::prepare(double r) noexcept
{
    NordEffectUnitBase::prepare(r);
    filter.prepare(*this);
    powerScale = 4.0f / (float) controlDecimation;
    setParameters(rate, amount, variant);
    reset();
}

void NordAutoWahUnit::setParameters(float r, float a, bool v) noexcept
{
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    variant = v;
    const float steps = std::floor(rate + 0.5f);
    // Rate is rounded to whole steps first: 64 gives 4096 / 65536 = 0.0625, so the control gain is
    // 0.0625 * 2048 = 128 and, with no threshold, an envelope of 1/128 opens the filter control
    // fully.
    sensitivity = steps * steps / 65536.0f;
    mixTarget = (std::floor(amount + 0.5f) / 127.0f - 1.0f) * 0.5f;
    releaseCoefficient = smoothingFor(variant ? 0.9995118f : 0.99963f);
    attackCoefficient = smoothingFor(variant ? 0.9874378f : 0.9931327f);
    threshold = variant ? 0.0234375f : 0.0f;
}

void NordAutoWahUnit::reset() noexcept
{
    filter.clearStates();
    for (auto& c : filter.channels)
        c.control = 0.0f;
    filter.mix = mixTarget;
    power = {};
    envelope = {};
    controlCounter = 0;
}

void NordAutoWahUnit::controlStepUpdate() noexcept
{
    float control[2];
    for (size_t i = 0; i < 2; ++i)
    {
        // A huge input saturates the measured power at 1.
        const float p = std::min(powerScale * power[i] * 0.72f, 1.0f);
        power[i] = 0.0f;
        // Rising power takes the smaller attack coefficient, which keeps less of the old envelope
        // and so follows faster.
        const float c = envelope[i] >= p ? releaseCoefficient : attackCoefficient;
        envelope[i] = std::min(c * envelope[i] + (1.0f - c) * p, 1.0f);
        control[i] = std::clamp(envelope[i] * sensitivity * 2048.0f - threshold, 0.0f, 1.0f);
    }
    filter.setControl(variant ? kNordWahRowAuto2 : kNordWahRowAuto1, control[0], control[1], mixTarget);
}
