/*
 * Turns panel values into an oscillator step and a depth, and each control step turns the phase
 * into the two allpass coefficients that process feeds to its stages. Prepare picks the constants
 * that depend on the sample rate first, then reapplies the stored settings and resets the audio
 * state.
 */
#include "nord/engine/effects/NordVibeUnit.h"

#include <algorithm>
#include <cmath>

void NordVibeUnit::prepare(double r)
{
    NordEffectUnitBase::prepare(r);
    lines.prepare(64, (std::size_t) std::ceil((double) rateRatio * 494.0) + 4);
    crossover.prepare(sampleRate);
    if (std::abs(sampleRate - kHalfReferenceRate) < 0.5)
    {
        stageDamping = 1.4843759f;
        centre = 0.0781f;
        swing = 0.0625f;
    }
    else
    {
        stageDamping = 1.5073f;
        centre = 0.0401f / rateRatio;
        swing = 0.0322f / rateRatio;
    }
    vibeDelay = (std::int32_t) std::max(std::lround(sampleRate * 298.0 / kReferenceRate), 1L);
    setParameters(rate, amount, chorusMode, false);
    reset();
}

void NordVibeUnit::setParameters(float r, float a, bool chorusVariant, bool delayEffect) noexcept
{
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    const bool chorus = chorusVariant && !delayEffect;
    // Process runs the crossover only in chorus mode, so its states go stale outside it; clearing
    // them on a change keeps old signal out.
    if (chorus != chorusMode)
        for (auto& s : crossoverStates)
            s.clear();
    chorusMode = chorus;
    phaseOffsetRight = (chorusVariant && delayEffect) ? 0x80000000u : 0u;
    increment = incrementPerTick((double) std::floor(rate * rate / 4.0f) * 512.0 + 12800.0);
    // Amount 64 gives 0.5; 127 would give 128 / 128 and is held just below 1.
    depth = std::min((amount + std::max(amount - 126.0f, 0.0f)) / 128.0f, 0.9999999f);
}

void NordVibeUnit::reset() noexcept
{
    lines.clear();
    stages = {};
    for (auto& s : crossoverStates)
        s.clear();
    index = 0;
    coefficientLeft = coefficientRight = centre;
    phase = 0;
    controlCounter = 0;
}

float NordVibeUnit::coefficientAt(std::uint32_t p) const noexcept
{
    // Read as signed, the phase spans -1 to 1, and squaring makes the curve even, so the phase
    // wrap causes no jump. A phase of 0x40000000 gives x = 0.5 and u of about -0.215; past |x| of
    // about 0.8, u stays at 1.
    const float x = (float) (std::int32_t) p * 4.65661287307739257812e-10f;
    const float u = 2.0f * std::min(1.5703251f * x * x, 1.0f) - 1.0f;
    return u * depth * swing + centre;
}

void NordVibeUnit::controlStepUpdate() noexcept
{
    phase += increment;
    coefficientLeft = coefficientAt(phase);
    coefficientRight = phaseOffsetRight != 0 ? coefficientAt(phase + phaseOffsetRight) : coefficientLeft;
}
