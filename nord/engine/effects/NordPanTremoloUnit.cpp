/*
 * Derives the left and right gains of a tremolo or an auto-pan from one oscillator. setParameters
 * sets targets for centre, depth and limit, and controlStepUpdate smooths them, advances the phase
 * and leaves two gains that process multiplies by until the next tick.
 */
#include "nord/engine/effects/NordPanTremoloUnit.h"

#include <algorithm>

void NordPanTremoloUnit::prepare(double r) noexcept
{
    NordEffectUnitBase::prepare(r);
    setParameters(rate, amount, variant, syncHz);
    restart();
}

void NordPanTremoloUnit::setParameters(float r, float a, bool v, float hz) noexcept
{
    variant = v;
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    // The comparison is false for NaN as well, so it falls back to the free-running rate.
    syncHz = hz > 0.0f ? hz : 0.0f;
    increment = incrementPerTick(syncHz > 0.0f ? nordlfo::syncIncrementPerNominalTick(syncHz)
                                               : (double) rate * 16384.0 + 12800.0);
    const float depthShare = amount / 127.0f;
    centreTarget = 1.0f - depthShare / 2.0f;
    if (isTremolo)
    {
        // At amount 64 the share is 0.504 and the centre 0.748. Either variant then swings by at
        // most 0.252, between 0.496 and 1; the limit does the cutting only in the variant with
        // four times the depth.
        depthTarget = variant ? 4.0f * depthShare : depthShare / 2.0f;
        limitTarget = variant ? depthShare / 2.0f : 0.5f;
        phaseOffset = 0xC0000000u;
    }
    else
    {
        depthTarget = variant ? depthShare : depthShare / 4.0f;
        limitTarget = variant ? depthShare : 1.0f;
        phaseOffset = variant ? 0xC0000000u : 0x40000000u;
    }
}

// Jumps to the targets instead of gliding, so prepare calls it after setParameters.
void NordPanTremoloUnit::restart() noexcept
{
    depth = depthTarget;
    limit = limitTarget;
    centre = centreTarget;
    gainLeft = gainRight = centreTarget;
    phase = 0;
    controlCounter = 0;
    lfo = 0.0f;
}

void NordPanTremoloUnit::controlStepUpdate() noexcept
{
    const float k = smoothing;
    depth = (depth - depthTarget) * k + depthTarget;
    limit = (limit - limitTarget) * k + limitTarget;
    centre = (centre - centreTarget) * k + centreTarget;
    phase += increment;
    const float s = nordlfo::sineShape(phase - phaseOffset);
    // Smoothing the oscillator itself rounds off the step when a variant change moves phaseOffset,
    // and lets it rise from 0 after a restart.
    lfo = (lfo - s) * k + s;
    const float e = lfo * depth;
    if (isTremolo)
    {
        const float x = std::clamp(e, -limit, limit);
        gainLeft = gainRight = centre + x;
    }
    else
    {
        // The factor 4 here and the halving below offset the smaller depth set for panning, so
        // each side covers the tremolo's range while the two gains always add up to twice the
        // centre.
        const float x = std::clamp(4.0f * e, -limit, limit);
        gainLeft = centre + x / 2.0f;
        gainRight = centre - x / 2.0f;
    }
}
