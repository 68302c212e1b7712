#include "organ/engine/TransistorToneGenerator.h"

#include "organ/engine/OrganRandom.h"

#include <algorithm>
#include <cmath>

namespace tavreldaw::organ
{
namespace
{
// polyBLEP residual at phase x for a step every cycle of width dt (given
// with its inverse; dt outside 0 .. 1 gives no residual).
inline float blep(float x, float dt, float invDt) noexcept
{
    if (x < dt)
    {
        const float u = x * invDt;
        return 2.0f * u - u * u - 1.0f;
    }
    if (x > 1.0f - dt)
    {
        const float u = (x - 1.0f) * invDt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

inline float wrapped(float x) noexcept { return x < 0.0f ? x + 1.0f : x; }
} // namespace

bool TransistorToneGenerator::prepare(double sr, std::uint64_t newSeed) noexcept
{
    if (!std::isfinite(sr) || sr < 32000.0 || sr > 384000.0)
        return false;
    sampleRate = sr;
    seed = newSeed;
    for (int i = 0; i < 12; ++i)
    {
        const double f = 440.0 * std::pow(2.0, (i - 45) / 12.0);
        baseIncrement[(std::size_t) i] = (std::uint32_t) std::floor(f * 4294967296.0 / sr + 0.5);
    }
    for (int j = 0; j < numTones; ++j)
        toneFrequency[(std::size_t) j] = 440.0 * std::pow(2.0, (j - 45) / 12.0);
    ready = true;
    reset();
    return true;
}

void TransistorToneGenerator::reset() noexcept
{
    if (!ready)
        return;
    for (int k = 0; k < 12; ++k)
        phase[(std::size_t) k] = (std::uint32_t) (OrganRandom::mix64(seed ^ ((std::uint64_t) (k + 1) * OrganRandom::golden)) >> 32);
    currentIncrement.fill(0);
    squares.fill(0.0f);
    pulses.fill(0.0f);
    saws.fill(0.0f);
}

void TransistorToneGenerator::setActiveTones(std::uint64_t lowMask, std::uint32_t highMask) noexcept
{
    numActive = 0;
    for (int j = 0; j < numTones; ++j)
    {
        const bool on = j < 64 ? ((lowMask >> j) & 1u) != 0 : ((highMask >> (j - 64)) & 1u) != 0;
        if (on)
            active[(std::size_t) numActive++] = { (std::uint8_t) j, (std::uint8_t) (j % 12), (std::uint8_t) (j / 12) };
    }
}

void TransistorToneGenerator::tick(double f) noexcept
{
    if (!ready)
        return;
    if (!std::isfinite(f))
        f = 1.0;
    f = std::clamp(f, 0.97, 1.03);
    // One division per pitch class: an octave up halves the inverse step.
    float inverseStep[12];
    for (int i = 0; i < 12; ++i)
    {
        currentIncrement[(std::size_t) i] = (std::uint32_t) std::floor((double) baseIncrement[(std::size_t) i] * f + 0.5);
        inverseStep[i] = currentIncrement[(std::size_t) i] > 0 ? (float) (4294967296.0 / currentIncrement[(std::size_t) i]) : 0.0f;
    }
    static constexpr float octaveScale[8] = { 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f };
    constexpr float toUnit = 1.0f / 4294967296.0f;
    for (int a = 0; a < numActive; ++a)
    {
        const Active& act = active[(std::size_t) a];
        const float t = (float) (std::uint32_t) (phase[act.pitchClass] << act.octave) * toUnit;
        const std::uint64_t step = (std::uint64_t) currentIncrement[act.pitchClass] << act.octave;
        // A step of a whole cycle or more (or none) has no residual anywhere.
        const bool bandLimited = step > 0 && step < 4294967296ull;
        const float dt = bandLimited ? (float) step * toUnit : -1.0f;
        const float invDt = bandLimited ? inverseStep[act.pitchClass] * octaveScale[act.octave] : 0.0f;
        const float r = blep(t, dt, invDt);
        squares[act.index] = (t < 0.5f ? 1.0f : -1.0f) + r - blep(wrapped(t - 0.5f), dt, invDt);
        pulses[act.index] = (t < 0.36f ? 1.0f : -1.0f) + r - blep(wrapped(t - 0.36f), dt, invDt);
        saws[act.index] = 2.0f * t - 1.0f - r;
    }
    for (int i = 0; i < 12; ++i)
        phase[(std::size_t) i] += currentIncrement[(std::size_t) i];
}
} // namespace tavreldaw::organ
