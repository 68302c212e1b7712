/*
 * Sweeps one delay tap per side with a triangle and feeds part of it back. setParameters derives
 * sweep width, base position and feedback as targets; controlStepUpdate glides toward them each
 * tick and places the two taps that process reads.
 */
#include "nord/engine/effects/NordFlangerUnit.h"

#include <algorithm>
#include <cmath>

void NordFlangerUnit::prepare(double r)
{
    NordEffectUnitBase::prepare(r);
    atReference = atReferenceRate();
    rateRatioExact = sampleRate / kReferenceRate;
    // The longest delay is 298 reference samples, at w = 50, so 300 scaled to the sample rate
    // holds it.
    lines.prepare(512, (std::size_t) std::ceil(rateRatioExact * 300.0) + 8);
    setParameters(rate, amount, variant);
    reset();
}

void NordFlangerUnit::setParameters(float r, float a, bool v) noexcept
{
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    variant = v;
    const float c = std::floor(rate + 0.5f) / 127.0f;
    const float d = std::floor(amount + 0.5f) / 127.0f;
    increment = incrementPerTick(std::trunc((double) (11.9f * c * c + 0.1f) * 197914.0));
    // Faster rates narrow the sweep, from 50 at rate 0 to 10 at 127; below 70 % amount it also
    // shrinks in proportion. Rate 0 with amount 64 gives w = 36, a delay of 126 to 270.
    float w = 50.0f - 40.0f * (2.0f * c - c * c);
    if (d < 0.7f)
        w = w * d / 0.7f;
    // The magnitude stops at 0.85, below 1, so the recirculating signal dies away.
    feedbackTarget = d < 0.3f ? 0.0f : -0.85f * (d - 0.3f) / 0.7f;
    widthTarget = -2.0f * w;
    baseTarget = -2.0f * (100.0f - w);
}

void NordFlangerUnit::reset() noexcept
{
    lines.clear();
    width = widthTarget;
    base = baseTarget;
    feedbackAmount = feedbackTarget;
    feedback = {};
    index = 0;
    phase = 0;
    controlCounter = 0;
}

NordLinearTap NordFlangerUnit::tapFor(float o) const noexcept
{
    return NordLinearTap::at(atReference ? (double) (-o - 2.0f) : std::max((double) (-o - 2.0f) * rateRatioExact, 0.0));
}

void NordFlangerUnit::controlStepUpdate() noexcept
{
    phase += increment;
    const float k = smoothing;
    width = (width - widthTarget) * k + widthTarget;
    base = (base - baseTarget) * k + baseTarget;
    feedbackAmount = (feedbackAmount - feedbackTarget) * k + feedbackTarget;
    const float m = nordlfo::triangle(phase);
    // With w = 50 both width and base are -100: m = 0 gives position -100, a delay of 98, and m =
    // 1 gives -300, a delay of 298.
    taps[0] = tapFor(2.0f * width * m + base);
    taps[1] = tapFor(2.0f * width * (variant ? 1.0f - m : m) + base);
}
