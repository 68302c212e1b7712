/*
 * Computes the gain of a cyclic ducking effect: each control step turns the phase into a curve,
 * smooths it and scales it by the depth into the gain that process applies to both channels until
 * the next step.
 */
#include "nord/engine/effects/NordPumpUnit.h"

#include <algorithm>

void NordPumpUnit::prepare(double r) noexcept
{
    NordEffectUnitBase::prepare(r);
    pumpSmoothing = smoothingFor(0.99f);
    setParameters(rate, amount, syncHz);
    restart();
}

void NordPumpUnit::setParameters(float r, float a, float hz) noexcept
{
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    // A NaN fails the test too and becomes 0, which selects the panel rate.
    syncHz = hz > 0.0f ? hz : 0.0f;
    depth = amount / 127.0f;
    increment = incrementPerTick(syncHz > 0.0f ? nordlfo::syncIncrementPerNominalTick(syncHz)
                                               : (double) rate * 16384.0 + 12800.0);
}

void NordPumpUnit::restart() noexcept
{
    controlCounter = 0;
    phase = 0;
    envelope = 0.0f;
    gain = 1.0f - depth;
}

void NordPumpUnit::controlStepUpdate() noexcept
{
    phase += increment;
    // A rising ramp over one cycle, resting at 0 for its first 7 % and at 1
    // for its last 10 %, bent into a curve.
    float o = (float) (std::int32_t) (phase - 0x80000000u) * 4.65661287307739257812e-10f * 0.60240966f + 0.018072309f;
    o = std::clamp(o, -0.5f, 0.5f) + 0.5f;
    // The ends stay at 0 and 1 while the middle sags: 0.5 becomes 0.2 + 0.1 = 0.3.
    o = 0.8f * o * o + 0.2f * o;
    envelope = (envelope - o) * pumpSmoothing + o;
    gain = depth * envelope + (1.0f - depth);
}
