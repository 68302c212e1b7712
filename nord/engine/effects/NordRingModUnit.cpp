/*
 * Turns the rate into a 32-bit phase increment and the amount into a depth and offset pair, then
 * glides those values once per control step for the multiplier in process. prepare runs
 * setParameters before reset, because reset copies the targets that setParameters has just worked
 * out.
 */
#include "nord/engine/effects/NordRingModUnit.h"

#include <algorithm>
#include <cmath>

const std::array<std::int32_t, 129>& NordRingModUnit::frequencyTable() noexcept
{
    static const std::array<std::int32_t, 129> table = [] {
        std::array<std::int32_t, 129> t {};
        for (int i = 0; i < 128; ++i)
            t[(size_t) i] = (std::int32_t) (900.0 * std::exp2((double) i / 12.5)); // truncated
        t[128] = t[127];
        return t;
    }();
    return table;
}

void NordRingModUnit::prepare(double r) noexcept
{
    NordEffectUnitBase::prepare(r);
    ringSmoothing = smoothingFor(0.99951f);
    atReference = atReferenceRate();
    setParameters(rate, amount, stereo);
    reset();
}

void NordRingModUnit::setParameters(float r, float a, bool st) noexcept
{
    stereo = st;
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    const auto& table = frequencyTable();
    const std::int64_t n = (std::int64_t) (rate * 65536.0f);
    const auto i = (size_t) (n >> 16);
    const std::int64_t f = n & 0xFFFF;
    // f is the 16-bit fraction of the rate, so the shift by 9 equals times 128 over 65536. At rate
    // 0.5 the entries 900 and 951 give 3264, masked to 3200, and 115200 + 3200 is masked again to
    // 118272.
    const std::int64_t step = ((f * ((std::int64_t) table[i + 1] - table[i])) >> 9) & ~(std::int64_t) 0x7F;
    referenceIncrement = (std::uint32_t) (((std::int64_t) table[i] * 128 + step) & ~(std::int64_t) 0xFF);
    increment = (std::uint32_t) ((double) referenceIncrement * kReferenceRate / sampleRate);
    const float depthShare = std::floor(amount + 0.5f) / 127.0f;
    depthTarget = depthShare;
    offsetTarget = 1.0f - depthShare;
}

void NordRingModUnit::reset() noexcept
{
    depth = depthTarget;
    offset = offsetTarget;
    phase = tickPhase = 0;
    controlCounter = 0;
    // A fade of -1 means full modulation and 0 a gain of 1, so a reset skips the fade.
    fade = rate > 0.0f ? -1.0f : 0.0f;
}

void NordRingModUnit::controlStepUpdate() noexcept
{
    depth = (depth - depthTarget) * ringSmoothing + depthTarget;
    offset = (offset - offsetTarget) * ringSmoothing + offsetTarget;
    fade = std::max(std::min(fade + (float) controlStep * (rate > 0.0f ? -0.001f : 0.001f), 0.0f), -1.0f);
    if (atReference)
    {
        // At the reference rate the sample phase follows the tick phase
        // exactly (four samples per tick), so it never drifts.
        phase = tickPhase;
        tickPhase += 4u * referenceIncrement;
    }
}
