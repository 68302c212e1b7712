#pragma once

#include "organ/engine/TimedEventQueue.h"
#include "organ/engine/TonewheelOrganEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tavreldaw::organ
{
// The coming block's engine events, ordered by sample offset with equal offsets
// in the order they were queued.
// Thread contract: owned by one engine on the audio thread; no locks, no
// allocation.
template <std::size_t Capacity>
struct EngineEventQueue : TimedEventQueue<OrganEngineEvent, Capacity>
{
    // Whether an event lies at or beyond a block of n samples.
    bool reaches(std::uint64_t n) const noexcept
    {
        for (std::uint64_t i = 0; i < this->size(); ++i)
            if ((*this)[i].offset >= n)
                return true;
        return false;
    }
};

// Peak, mean and RMS of one rendered block, for an engine's status.
// Thread contract: a local of the audio thread's process call.
struct OrganBlockMeter
{
    float peak = 0.0f;
    double total = 0.0, squares = 0.0;

    // A stereo frame counts its louder side for the peak and its mid for mean
    // and RMS.
    void addStereo(float left, float right) noexcept
    {
        peak = std::max(peak, std::max(std::fabs(left), std::fabs(right)));
        add(0.5 * ((double) left + right));
    }
    void addMono(float x) noexcept
    {
        peak = std::max(peak, std::fabs(x));
        add(x);
    }
    float mean(std::uint64_t n) const noexcept { return n > 0 ? (float) (total / (double) n) : 0.0f; }
    float rms(std::uint64_t n) const noexcept { return n > 0 ? (float) std::sqrt(squares / (double) n) : 0.0f; }
    float peakOf(std::uint64_t n) const noexcept { return n > 0 ? peak : 0.0f; }

private:
    void add(double m) noexcept
    {
        total += m;
        squares += m * m;
    }
};
} // namespace tavreldaw::organ
