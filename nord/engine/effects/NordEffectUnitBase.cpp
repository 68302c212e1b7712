/*
 * Converts values designed per nominal tick or at the reference rate to the running rate. prepare
 * chooses a whole number of samples per control tick, and controlStep holds how many nominal ticks
 * that covers; it has to be set before smoothingFor is used. The warp functions and smoothingFor
 * return their input unchanged when no conversion is needed.
 */
#include "nord/engine/effects/NordEffectUnitBase.h"

#include <algorithm>
#include <cmath>

void NordEffectUnitBase::prepare(double rate) noexcept
{
    sampleRate = (rate >= 1000.0) ? rate : 48000.0;
    controlDecimation = (std::int32_t) std::clamp(std::lround(sampleRate / kControlRate), 1L, 16L);
    // 48 kHz gives 2 samples and a step of about 0.904; 192 kHz gives 9 and about 1.017.
    controlStep = (double) controlDecimation * kControlRate / sampleRate;
    rateRatio = (float) (sampleRate / kReferenceRate);
    smoothing = smoothingFor(kSmoothing);
    controlCounter = 0;
}

float NordEffectUnitBase::smoothingFor(float k) const noexcept
{
    return controlStep == 1.0 ? k : (float) std::pow((double) k, controlStep);
}

bool NordEffectUnitBase::atReferenceRate() const noexcept
{
    return std::abs(sampleRate - kReferenceRate) < 0.5;
}

float NordEffectUnitBase::warpAllpassCoefficient(float c) const noexcept
{
    if (atReferenceRate())
        return c;
    const double w = std::atan((1.0 - (double) c) / (1.0 + (double) c));
    // The cap of 1.5 stays below pi / 2, where tan would blow up.
    const double t = std::tan(std::min(w * kReferenceRate / sampleRate, 1.5));
    return (float) ((1.0 - t) / (1.0 + t));
}

float NordEffectUnitBase::warpSineCoefficient(float c) const noexcept
{
    if (atReferenceRate())
        return c;
    return (float) std::sin(std::min(std::asin((double) c) * (kReferenceRate / sampleRate), 1.2));
}

float NordEffectUnitBase::warpTangentCoefficient(float x) const noexcept
{
    if (atReferenceRate())
        return x;
    return (float) std::tan(std::min(std::atan((double) x) * (kReferenceRate / sampleRate), 1.5));
}

std::uint32_t NordEffectUnitBase::incrementPerTick(double perNominalTick) const noexcept
{
    const double v = perNominalTick * controlStep;
    return v > 0.0 ? (std::uint32_t) std::min(v, 4294967295.0) : 0u;
}
