/*
 * Steers the shared wah filter from an oscillator or a fixed pedal position, sending the same
 * squared position to both channels at each control step. Parameters must be set before reset,
 * which reads the mode, the pedal position and the mix target to start without a glide.
 */
#include "nord/engine/effects/NordWahUnit.h"

#include <cmath>

void NordWahUnit::prepare(double r) noexcept
{
    NordEffectUnitBase::prepare(r);
    filter.prepare(*this);
    setParameters(rate, amount, isLfo, syncHz);
    reset();
}

void NordWahUnit::setParameters(float r, float a, bool lfo, float sync) noexcept
{
    isLfo = lfo;
    // A non-finite sync becomes 0, which selects the free-running speed below, as does a negative
    // one.
    syncHz = std::isfinite(sync) ? sync : 0.0f;
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    pedalPosition = rate / 128.0f;
    const double perTick = syncHz > 0.0f ? nordlfo::syncIncrementPerNominalTick(syncHz)
                                         : (double) std::floor(rate + 0.5f) * 16384.0 + 12800.0;
    increment = incrementPerTick(perTick);
    // Amount 127 gives 0, wah only; amount 0 gives -127 / 256, nearly equal parts.
    mixTarget = (std::floor(amount + 0.5f) - 127.0f) / 256.0f;
}

void NordWahUnit::reset() noexcept
{
    phase = 0;
    filter.clearStates();
    const float start = isLfo ? 0.5f : pedalPosition;
    // The filter smooths the squared position, so the start is squared too: 0.5 becomes 0.25.
    for (auto& c : filter.channels)
        c.control = start * start;
    filter.mix = mixTarget;
    controlCounter = 0;
}

void NordWahUnit::controlStepUpdate() noexcept
{
    phase += increment;
    const float position = isLfo ? (nordlfo::sineShape(phase + 0x40000000u + 1u) + 1.0f) / 2.0f : pedalPosition;
    const float control = position * position;
    filter.setControl(kNordWahRowPedal, control, control, mixTarget);
}
