/*
 * Sets the sweep of a single chorus tap from rate and amount, then moves it on each control tick
 * along a smoothed triangle; process reads the lines at that tap.
 */
#include "nord/engine/effects/NordChorus2Unit.h"

#include <cmath>

void NordChorus2Unit::prepare(double r)
{
    NordEffectUnitBase::prepare(r);
    lines.prepare(64, (std::size_t) std::ceil((double) rateRatio * 494.0) + 4);
    crossover.prepare(sampleRate);
    setParameters(rate, amount);
    reset();
}

void NordChorus2Unit::setParameters(float r, float a) noexcept
{
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    const float s = rate / 127.0f;
    increment = incrementPerTick(std::trunc((double) (7.5f * s * s + 0.5f) * 197914.0));
    triangleSmoothing = smoothingFor(0.9998f - 0.0028000474f * s);
    const float v = (240.0f - 120.0f * s) * (0.9f * amount / 127.0f + 0.1f);
    // For a triangle of 0..1 the sweep stays centred on 250 * rateRatio whatever its width: v =
    // 240 runs from 10 to 490 times rateRatio, which is why prepare sizes the lines from 494.
    baseTarget = (125.0f - v / 2.0f) * 2.0f * rateRatio;
    depthTarget = 2.0f * rateRatio * v;
}

void NordChorus2Unit::reset() noexcept
{
    lines.clear();
    for (auto& s : crossoverStates)
        s.clear();
    base = baseTarget;
    depth = depthTarget;
    index = 0;
    phase = 0;
    smoothedTriangle = 0.0f;
    controlCounter = 0;
}

void NordChorus2Unit::controlStepUpdate() noexcept
{
    phase += increment;
    const float k = smoothing;
    base = (base - baseTarget) * k + baseTarget;
    depth = (depth - depthTarget) * k + depthTarget;
    const float m = nordlfo::triangle(phase);
    smoothedTriangle = (smoothedTriangle - m) * triangleSmoothing + m;
    tap = NordChorusTap::at(depth * smoothedTriangle + base);
}
