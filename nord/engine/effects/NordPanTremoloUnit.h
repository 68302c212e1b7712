#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"

#include <cstdint>

// MOD 1 "PAN 1"/"PAN 2" and "TREM 1"/"TREM 2": left and right gains from a
// smoothed sine oscillator, computed once per control tick. Variant 0 swings
// sinusoidally between 1 - a and 1 (a = amount / 127); variant 1 drives the
// sine four times harder into a limit, nearly square between the same bounds.
// One class for both: the chain holds one instance of each, the second built
// with isTremolo.
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordPanTremoloUnit : NordEffectUnitBase
{
    explicit NordPanTremoloUnit(bool tremolo = false) noexcept : isTremolo(tremolo) {}

    std::uint32_t phase = 0, increment = 0, phaseOffset = 0;
    float lfo = 0.0f;
    bool isTremolo = false, variant = false;
    float rate = 0.0f, amount = 0.0f, syncHz = 0.0f;
    float depthTarget = 0.0f, limitTarget = 0.0f, centreTarget = 1.0f;
    float depth = 0.0f, limit = 0.0f, centre = 1.0f;
    float gainLeft = 1.0f, gainRight = 1.0f;

    void prepare(double rate) noexcept;
    // rate and amount are panel values 0..127; syncHz > 0 locks the
    // oscillator to that frequency (tempo sync), 0 runs free.
    void setParameters(float rate, float amount, bool variant, float syncHz) noexcept;
    // The start state when the chain switches MOD 1 to this unit.
    void restart() noexcept;
    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        // A NaN or infinite input goes no further than this unit.
        left = nordFiniteOrZero(left);
        right = nordFiniteOrZero(right);
        left *= gainLeft;
        right *= gainRight;
    }

private:
    void controlStepUpdate() noexcept;
};
