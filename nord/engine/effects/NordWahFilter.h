#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"

#include <array>

// One coefficient row of the wah filter: centre, damping and gain each move
// linearly with the 0..1 control value c as base + slope * c.
struct NordWahRow
{
    float frequencyBase, frequencySlope;
    float dampingBase, dampingSlope;
    float gainBase, gainSlope;
};

// "WAH LFO" and "WAH PED".
inline constexpr NordWahRow kNordWahRowPedal { 0.0175f, 0.0553f, 0.05f, 0.1713f, 0.14f, 0.4f };
// "A-WAH 1".
inline constexpr NordWahRow kNordWahRowAuto1 { 0.01f, 0.0628f, 0.05f, 0.1713f, 0.14f, 0.4f };
// "A-WAH 2".
inline constexpr NordWahRow kNordWahRowAuto2 { 0.0006f, 0.0387f, 0.1192f, 0.0002f, 0.2503f, 0.0477f };

// The stereo resonant band-pass both wah units steer: a state-variable filter
// whose centre, damping and gain follow a smoothed control value along a row,
// blended with the dry input by a smoothed mix (-0.5 equal parts, 0 wah only).
// The centre is designed as a sine coefficient at the reference rate and
// re-warped (asin and sin) only when it changed, at control rate.
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordWahFilter
{
    struct Channel
    {
        float band = 0.0f, low = 0.0f;
        float control = 0.0f;
        float frequency = 0.0f, damping = 0.0f, outputGain = 0.0f;
        // The row value the frequency was last re-warped from.
        float warpedFrom = 0.0f;
    };

    bool atReferenceRate = false;
    bool coefficientsValid = false;
    double warpRatio = NordEffectUnitBase::kReferenceRate / 48000.0;
    float controlSmoothing = 0.99523f;
    float controlGain = 1.0f - 0.99523f;
    float mix = 0.0f;
    std::array<Channel, 2> channels {};

    void prepare(const NordEffectUnitBase& header) noexcept;
    // Control rate: moves both channels' control values toward xLeft, xRight
    // and the mix toward `mixValue`, and derives the coefficients from `row`.
    void setControl(const NordWahRow& row, float xLeft, float xRight, float mixValue) noexcept;
    // Zeroes the filter states (band, low) of both channels.
    void clearStates() noexcept;

    void process(float& left, float& right) noexcept
    {
        left = processChannel(channels[0], left);
        right = processChannel(channels[1], right);
    }

private:
    float processChannel(Channel& c, float x) noexcept
    {
        c.low += 2.0f * c.frequency * c.band;
        c.band += 2.0f * c.frequency * (2.0f * x - c.low - 2.0f * c.damping * c.band);
        const float y = 2.0f * c.outputGain * c.band;
        return (1.0f + mix) * y - mix * x;
    }
};
