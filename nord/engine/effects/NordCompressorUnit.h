#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"

#include <cstdint>

// The layer compressor ("COMP", "COMP: FAST", "COMP AMOUNT"): a 4:1 peak
// compressor whose threshold falls from 0 to -36 dB as the amount rises, with
// make-up gain and a limiter at full scale. One gain per control tick is
// computed for a block of controlDecimation frames and applied to the whole
// block, so the output lags the input by exactly controlDecimation samples.
// Levels are in units of 1/6 octave (about 1 dB), taken from the float's
// exponent and mantissa so no library call runs per tick.
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordCompressorUnit : NordEffectUnitBase
{
    bool fast = false;
    float amount = 0.0f;
    float thresholdTarget = 0.0f, threshold = 0.0f;
    float makeupTarget = 1.0f, makeup = 1.0f;
    float attack = 0.1f, release = 0.0005f, limiterAttack = 1.0f, limiterRelease = 0.04f;
    float peakEnvelope = 0.0f, excess = 0.0f, limiterEnvelope = 0.0f, limiterExcess = 0.0f;
    float block[16][2] {};
    std::int32_t frameCounter = 0;

    void prepare(double rate) noexcept;
    void setParameters(float amount, bool fast) noexcept;
    // The chain's per-sample step: the frame goes in, the frame stored in the
    // same slot one block earlier (already compressed) comes out.
    void pushFrame(float& left, float& right) noexcept
    {
        float* slot = block[frameCounter];
        const float outLeft = slot[0], outRight = slot[1];
        // A NaN or infinite input would take the block's gain with it.
        slot[0] = nordFiniteOrZero(left);
        slot[1] = nordFiniteOrZero(right);
        left = outLeft;
        right = outRight;
        if (++frameCounter >= controlDecimation)
        {
            frameCounter = 0;
            processBlock();
        }
    }
    // Gain computation and application on the full block.
    void processBlock() noexcept;
    // Used at prepare and when the chain's compressor level rises from zero.
    void reset() noexcept;

    // Level of v > 0 in units of 1/6 octave, linear within each octave:
    // 6 (2m - 2 + e) for v = m 2^e, m in [0.5, 1); 0 at 1, -6 at 0.5.
    static float level(float v) noexcept;
    // 2^(-reduction / 6), linear within each octave, from the bit pattern.
    static float reductionGain(float reduction) noexcept;
};
