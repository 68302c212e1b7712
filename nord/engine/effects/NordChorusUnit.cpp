/*
 * Derives depths and levels for two chorus taps per side from the amount, glides to them on
 * control ticks and places the four taps from one phase. setParameters clears settled so that the
 * glide resumes; it stops once a step changes none of the five values.
 */
#include "nord/engine/effects/NordChorusUnit.h"

#include <cmath>

void NordChorusUnit::prepare(double r)
{
    NordEffectUnitBase::prepare(r);
    lines.prepare(64, (std::size_t) std::ceil((double) rateRatio * 494.0) + 4);
    setParameters(rate, amount);
    reset();
}

void NordChorusUnit::setParameters(float r, float a) noexcept
{
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    settled = false;
    increment = incrementPerTick((double) (rate * 4096.0f + 12800.0f));
    const float d = amount / 127.0f;
    float depthAValue = 234.0f, depthBValue = 342.0f;
    // The lower half of the amount only fades in tap A; the upper half adds tap B and widens both
    // sweeps. The branches meet at d = 0.5, and d = 1 gives 0.707 for both wet levels and depths
    // of 312 and 360.
    if (d < 0.5f)
    {
        wetATarget = 2.0f * d * 0.707f;
        wetBTarget = 0.0f;
    }
    else
    {
        const float e = 2.0f * d - 1.0f;
        wetATarget = 0.707f;
        wetBTarget = 0.707f * e;
        depthAValue = 234.0f + 78.0f * e;
        depthBValue = 342.0f + 18.0f * e;
    }
    depthATarget = depthAValue * rateRatio;
    depthBTarget = depthBValue * rateRatio;
    baseA = 70.0f * rateRatio;
    baseB = 124.0f * rateRatio;
    dryTarget = 1.0f - 0.293f * d;
}

void NordChorusUnit::reset() noexcept
{
    lines.clear();
    depthA = depthATarget;
    depthB = depthBTarget;
    wetA = wetATarget;
    wetB = wetBTarget;
    dry = dryTarget;
    index = 0;
    phase = 0;
    controlCounter = 0;
    settled = false;
}

void NordChorusUnit::controlStepUpdate() noexcept
{
    phase += increment;
    if (!settled)
    {
        const float k = smoothing;
        float* values[] = { &depthA, &depthB, &wetA, &wetB, &dry };
        const float targets[] = { depthATarget, depthBTarget, wetATarget, wetBTarget, dryTarget };
        bool changed = false;
        for (int i = 0; i < 5; ++i)
        {
            const float next = (*values[i] - targets[i]) * k + targets[i];
            changed = changed || next != *values[i];
            *values[i] = next;
        }
        settled = !changed;
    }
    const float m = nordlfo::triangle(phase);
    // A quarter of the 32-bit phase cycle; unsigned wrap-around makes the subtraction valid at any
    // phase.
    const float q = nordlfo::triangle(phase - 0x40000000u);
    taps[0] = NordChorusTap::at(baseA + depthA * m);
    taps[1] = NordChorusTap::at(baseB + depthB * q);
    taps[2] = NordChorusTap::at(baseA + depthA * (1.0f - m));
    taps[3] = NordChorusTap::at(baseB + depthB * (1.0f - q));
}
