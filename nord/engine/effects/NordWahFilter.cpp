/*
 * Smooths each channel's control value with a one-pole filter, then maps it linearly to damping,
 * gain and centre. Away from the reference rate the centre also passes through asin and sin, and
 * that result is kept until the row value changes. Prepare must come first: it sets the smoothing
 * and invalidates centres warped for an earlier rate.
 */
#include "nord/engine/effects/NordWahFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Compares the stored bits, so an unchanged NaN counts as equal, which == would deny.
bool sameBits(float a, float b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

void NordWahFilter::prepare(const NordEffectUnitBase& header) noexcept
{
    atReferenceRate = header.atReferenceRate();
    warpRatio = NordEffectUnitBase::kReferenceRate / header.sampleRate;
    controlSmoothing = header.smoothingFor(0.99523f);
    controlGain = atReferenceRate ? 0.0047684f : 1.0f - controlSmoothing;
    coefficientsValid = false;
}

void NordWahFilter::setControl(const NordWahRow& row, float xLeft, float xRight, float mixValue) noexcept
{
    const float x[2] = { xLeft, xRight };
    for (int i = 0; i < 2; ++i)
    {
        Channel& c = channels[(size_t) i];
        // Written so that a NaN control value lands on 0.
        const float next = controlGain * x[i] + controlSmoothing * c.control;
        c.control = next < 1.0f ? (next > 0.0f ? next : 0.0f) : 1.0f;
        c.damping = row.dampingBase + c.control * row.dampingSlope;
        c.outputGain = row.gainBase + c.control * row.gainSlope;
        const float h = row.frequencyBase + c.control * row.frequencySlope;
        if (atReferenceRate)
            c.frequency = h;
        else if (!coefficientsValid || !sameBits(h, c.warpedFrom))
        {
            // The left channel is finished first, so with equal row values the right copies its
            // result and skips the asin and sin. The 1.2 limit keeps the angle below pi/2, where
            // the sine still rises with it.
            const Channel& left = channels[0];
            if (i == 1 && sameBits(h, left.warpedFrom))
                c.frequency = left.frequency;
            else
                c.frequency = (float) std::sin(std::min(std::asin((double) h) * warpRatio, 1.2));
            c.warpedFrom = h;
        }
    }
    coefficientsValid = !atReferenceRate;
    mix = mixValue * controlGain + controlSmoothing * mix;
}

void NordWahFilter::clearStates() noexcept
{
    for (auto& c : channels)
        c.band = c.low = 0.0f;
}
