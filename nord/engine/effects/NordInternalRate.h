#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/NordFractionalDelay.h"

// Runs a unit whose audio work happens at a fixed inner rate (the amplifier
// and the reverbs at 86804.6875 Hz, the rotary speaker at 43402.34375 Hz) for
// one host frame: the frame goes into the converter's input history, inner
// frames are interpolated from it and run through `core`, their results go
// into the output history, and one host frame is read back. The latency is the
// converter's readDelayWrapper host samples; with equal rates the core runs on
// the host frame directly, with no latency.
// `core(float& left, float& right)` turns one inner frame into one, in place.
// Thread contract: the audio thread that owns `converter`.
template <typename Core>
inline void processAtInternalRate(NordFractionalDelay& converter, float inLeft, float inRight, float& outLeft,
                                  float& outRight, Core&& core) noexcept
{
    // A NaN or infinite input would stay in the converter's histories and
    // reach the core for a whole kernel length: it enters as silence.
    inLeft = nordFiniteOrZero(inLeft);
    inRight = nordFiniteOrZero(inRight);
    if (converter.bypass)
    {
        outLeft = inLeft;
        outRight = inRight;
        core(outLeft, outRight);
        return;
    }
    converter.pushInput(inLeft, inRight);
    converter.newestTime -= 1.0;
    while (converter.phase < 1.0)
    {
        const double x = converter.phase - converter.halfLength - 1.0;
        float left = 0.0f, right = 0.0f;
        // After 128 silent host frames the kernel sum is exactly zero: skip it.
        if (converter.inputZeroRun < 128)
            converter.tapSum(x, left, right);
        left *= converter.writeGain;
        right *= converter.writeGain;
        core(left, right);
        converter.pushOutput(left, right);
        converter.newestTime = x;
        converter.phase += converter.ratio;
    }
    converter.phase -= 1.0;
    converter.read(converter.readDelayWrapper, outLeft, outRight);
}
