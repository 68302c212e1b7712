/*
 * Drives a phaser at control rate: setParameters turns panel values into a phase increment and a
 * depth target, and each control step advances the sweep and leaves a stage frequency and feedback
 * depth for the per-sample code.
 */
#include "nord/engine/effects/NordPhaser2Unit.h"

#include <algorithm>
#include <cmath>

void NordPhaser2Unit::prepare(double r) noexcept
{
    NordEffectUnitBase::prepare(r);
    atReference = atReferenceRate();
    warpRatio = kReferenceRate / sampleRate;
    depthSmoothing = smoothingFor(0.99523f);
    depthGain = atReference ? 0.0047684f : 1.0f - depthSmoothing;
    setParameters(rate, amount);
    reset();
}

void NordPhaser2Unit::setParameters(float r, float a) noexcept
{
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    const std::int64_t n = (std::int64_t)(rate + 0.5f);
    // The integer division drops the fraction, so n = 1 gives the same 6400 as n = 0, while n =
    // 127 gives 4032 * 256 + 6400 = 1038592.
    increment = incrementPerTick((double) ((n * n / 4) * 256 + 6400));
    depthTarget = (float) (std::int64_t)(amount + 0.5f) * 113.0f / 16384.0f;
}

void NordPhaser2Unit::reset() noexcept
{
    stages = {};
    feedback = 0.0f;
    phase = 0;
    stageFrequency = 0.0f;
    depth = depthTarget;
    controlCounter = 0;
}

void NordPhaser2Unit::controlStepUpdate() noexcept
{
    phase += increment;
    const float f = nordlfo::sineShape(phase) * 0.15625f + 0.25f;
    stageFrequency =
        atReference ? f : 2.0f * (float) std::sin(std::min(std::asin((double) (f / 2.0f)) * warpRatio, 1.2));
    depth = depthGain * depthTarget + depthSmoothing * depth;
}
