#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Tempo from taps: the average of at most the last three intervals; a tap
// under 250 ms after the previous one is ignored and a pause over 1500 ms
// starts a new series.
// Threads: one thread at a time (the message thread).
class TapTempo
{
public:
    // One tap at `nowMs` (millisecond counter); the tempo in beats per
    // minute, or 0 when there is none yet.
    double tap(std::uint32_t nowMs);
    int count() const noexcept { return numTaps; }

private:
    std::array<std::uint32_t, 4> taps {};
    int numTaps = 0;
};
