#pragma once

#include "nord/engine/effects/NordWahFilter.h"

#include <cstdint>

// MOD 1 "WAH LFO" and "WAH PED": the wah filter at a position from an
// oscillator (free or tempo-synchronised) or from the rate control used as a
// pedal. The control value is the square of the position.
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordWahUnit : NordEffectUnitBase
{
    NordWahFilter filter;
    bool isLfo = false;
    std::uint32_t phase = 0, increment = 0;
    float rate = 0.0f, amount = 0.0f, syncHz = 0.0f;
    float pedalPosition = 0.0f;
    float mixTarget = -0.49609375f;

    void prepare(double rate) noexcept;
    void setParameters(float rate, float amount, bool isLfo, float syncHz) noexcept;
    // Filter states 0, the control values at the start position, the mix at
    // its target; the chain calls it after set when MOD 1 enters a wah type.
    void reset() noexcept;

    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        left = nordFiniteOrZero(left);
        right = nordFiniteOrZero(right);
        filter.process(left, right);
    }

private:
    void controlStepUpdate() noexcept;
};
