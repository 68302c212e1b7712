/*
 * Turns the peak of each stored block into one gain and applies it in place. setParameters sets
 * targets and per-tick coefficients; processBlock glides toward those targets, measures how far
 * the peak lies above the threshold, smooths that excess and converts the reduction to a linear
 * gain. pushFrame fills the block and hands out the compressed frames one block later.
 */
#include "nord/engine/effects/NordCompressorUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void NordCompressorUnit::prepare(double r) noexcept
{
    // The base sets controlStep, which setParameters needs, and reset copies the targets that
    // setParameters computes, so this order must stay.
    NordEffectUnitBase::prepare(r);
    setParameters(amount, fast);
    reset();
}

void NordCompressorUnit::setParameters(float a, bool isFast) noexcept
{
    amount = nordClampPanelValue(a);
    fast = isFast;
    const float share = amount / 127.0f;
    thresholdTarget = -36.0f * share;
    makeupTarget = 1.0f + 5.72f * share * share;
    const double s = controlStep;
    // Raises the remaining distance 1 - c to the real step: at 48 kHz s is about 0.904, and 0.04
    // becomes about 0.0362.
    auto perTick = [s](double c) { return s == 1.0 ? (float) c : (float) (1.0 - std::pow(1.0 - c, s)); };
    attack = perTick(fast ? 0.022776842 : 0.10207134);
    release = perTick(fast ? 0.0023013949 : 0.00046068430);
    limiterAttack = 1.0f;
    limiterRelease = perTick(0.04);
}

void NordCompressorUnit::reset() noexcept
{
    makeup = makeupTarget;
    threshold = thresholdTarget;
    peakEnvelope = excess = limiterEnvelope = limiterExcess = 0.0f;
    std::memset(block, 0, sizeof block);
    frameCounter = 0;
}

float NordCompressorUnit::level(float v) noexcept
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    const std::uint32_t exponentBits = (b >> 23) & 0xFFu;
    if (exponentBits == 0u || exponentBits == 0xFFu)
    {
        // Denormal, infinite or NaN: the split by the library.
        int e = 0;
        const float m = std::frexp(v, &e);
        return 6.0f * (2.0f * m - 2.0f + (float) e);
    }
    const std::uint32_t mantissaBits = (b & 0x807FFFFFu) | 0x3F000000u; // m in [0.5, 1)
    float m;
    std::memcpy(&m, &mantissaBits, sizeof m);
    return 6.0f * (2.0f * m - 2.0f + (float) ((int) exponentBits - 126));
}

float NordCompressorUnit::reductionGain(float reduction) noexcept
{
    const double scaled = std::nearbyint((double) std::max(reduction, 0.0f) / 96.0 * 2147483648.0);
    const std::int64_t n = (std::int64_t) std::min(scaled, 2147483647.0);
    // Lowers the bit pattern of 1.0 by n / 2^31 of 0x08000000, which is 16 exponent steps, so 96
    // units span 16 octaves. A reduction of 6 gives 0x3F000000, which is 0.5.
    const std::int64_t bits = 0x3F800000LL - ((n * 0x3F800000LL) >> 31) + ((n * 0x37800000LL) >> 31);
    const auto pattern = (std::uint32_t) bits;
    float g;
    std::memcpy(&g, &pattern, sizeof g);
    return g;
}

void NordCompressorUnit::processBlock() noexcept
{
    // 1. The block's peak; infinite and NaN samples do not count (the chain
    //    stores them as 0), so the envelopes stay finite.
    float h = 0.0f;
    for (int i = 0; i < controlDecimation; ++i)
        for (float s : block[i])
        {
            const float a = std::abs(s);
            if (a > h && a <= 3.0e38f)
                h = a;
        }
    // 2. Make-up and threshold glide.
    makeup = (makeup - makeupTarget) * smoothing + makeupTarget;
    threshold = (threshold - thresholdTarget) * smoothing + thresholdTarget;
    // 3.-5. The compressor: peak envelope, smoothed excess over threshold, 4:1.
    peakEnvelope = std::max(peakEnvelope + release * (h - peakEnvelope), h);
    const float over = peakEnvelope > 0.0f ? std::max(level(peakEnvelope) - threshold, 0.0f) : 0.0f;
    excess += (over > excess ? attack : release) * (over - excess);
    // An excess of 12 leaves 3 above the threshold, hence 0.75 for 4:1.
    const float reduction = std::max(0.75f * excess, 0.0f);
    // 6. The limiter at full scale: instant attack.
    limiterEnvelope = std::max(limiterEnvelope + limiterRelease * (h - limiterEnvelope), h);
    // The larger of the two reductions wins; they are not added. With amount 0 and a peak of 2.0
    // the level is 6, limiterExcess jumps to 6 and the gain is 0.5.
    const float limiterOver = limiterEnvelope > 0.0f ? std::max(level(limiterEnvelope), 0.0f) : 0.0f;
    limiterExcess += (limiterOver > limiterExcess ? limiterAttack : limiterRelease) * (limiterOver - limiterExcess);
    // 7.-8. One gain for the block.
    const float gain = reductionGain(std::max(limiterExcess, reduction)) * makeup;
    for (int i = 0; i < controlDecimation; ++i)
    {
        block[i][0] *= gain;
        block[i][1] *= gain;
    }
}
