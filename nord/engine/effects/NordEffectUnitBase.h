#pragma once

#include <cstdint>

// The header every effect unit of the stage-keyboard chain begins with: the
// rate it runs at, its control tick and its smoothing coefficient. Modulation
// and smoothing advance once per control tick of kControlRate, whatever the
// host rate, so a unit sounds the same at 44.1 kHz and at 192 kHz; filter
// coefficients and delay lengths are designed at kReferenceRate and converted.
// Thread contract: prepare on the thread that prepares the chain (no block in
// progress); everything else on the audio thread of the chain.
struct NordEffectUnitBase
{
    static constexpr double kControlRate = 21701.171875;
    static constexpr double kReferenceRate = 86804.6875;
    // Inner rate of the rotary speaker.
    static constexpr double kHalfReferenceRate = 43402.34375;
    // One-pole coefficient per nominal control tick.
    static constexpr float kSmoothing = 0.99078f;

    double sampleRate = 48000.0;
    double controlStep = 1.0;
    float rateRatio = 0.5f;
    float smoothing = kSmoothing;
    std::int32_t controlDecimation = 2;
    std::int32_t controlCounter = 0;

    // Rates below 1000 Hz (and NaN) are taken as 48000 Hz.
    void prepare(double rate) noexcept;

    // The control tick protocol, once per sample: true when this sample starts
    // a control tick (the first sample after prepare or reset, then every
    // controlDecimation samples).
    bool controlTick() noexcept
    {
        const std::int32_t position = controlCounter++;
        if (controlCounter >= controlDecimation)
            controlCounter = 0;
        return position == 0;
    }

    // A per-nominal-tick coefficient k raised to controlStep (k itself, exactly,
    // when a tick is one nominal tick).
    float smoothingFor(float k) const noexcept;

    // True within 0.5 Hz of the reference rate: coefficients need no re-warp.
    bool atReferenceRate() const noexcept;

    // A first-order allpass coefficient designed at the reference rate, moved
    // to sampleRate (unchanged at the reference rate).
    float warpAllpassCoefficient(float c) const noexcept;
    // A coefficient defined as sin(w) at the reference rate.
    float warpSineCoefficient(float c) const noexcept;
    // A coefficient defined as tan(w) at the reference rate.
    float warpTangentCoefficient(float x) const noexcept;

    // The increment per control tick of an oscillator whose increment per
    // nominal tick is `perNominalTick` (truncated, so the frequency does not
    // depend on the host rate).
    std::uint32_t incrementPerTick(double perNominalTick) const noexcept;
};

// Low-frequency oscillator shapes on an unsigned 32-bit phase that wraps.
namespace nordlfo
{
// 2^32 / 21701.171875: increment per nominal tick of a 1 Hz oscillator.
inline constexpr double kIncrementPerHz = 4294967296.0 / NordEffectUnitBase::kControlRate;

// 0 at phase 0, 1 at phase 2^31, back to 0: the triangle of the phase.
inline float triangle(std::uint32_t phase) noexcept
{
    const float v = (float) (std::int32_t) phase * 4.65661287307739257812e-10f;
    return v < 0.0f ? -v : v;
}

// A fifth-order odd polynomial close to sin(pi t / 2) on -1..1.
inline float sineOf(float t) noexcept
{
    const float t2 = t * t;
    return t * (1.570325f + t2 * (-0.6419423f + t2 * 0.07161434f));
}

// The sine shape of the triangle of the phase: -1 at phase 0, +1 at 2^31.
inline float sineShape(std::uint32_t phase) noexcept
{
    return sineOf(2.0f * triangle(phase) - 1.0f);
}

// Increment per nominal tick of a tempo-synchronised rate of `hz`.
inline double syncIncrementPerNominalTick(double hz) noexcept
{
    return hz * 4294967296.0 * 4.0 / NordEffectUnitBase::kReferenceRate;
}
} // namespace nordlfo

// How the chain stores a unit's output: a value whose exponent bits are all
// ones (infinite or NaN) becomes 0, so one bad sample never reaches the mix.
inline float nordFiniteOrZero(float x) noexcept
{
    return (x - x == 0.0f) ? x : 0.0f;
}

// Parameters given as panel values: below 0, NaN and not above 0 become 0,
// above 127 becomes 127.
inline float nordClampPanelValue(float v) noexcept
{
    return v > 0.0f ? (v < 127.0f ? v : 127.0f) : 0.0f;
}
