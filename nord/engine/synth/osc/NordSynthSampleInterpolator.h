#pragma once

#include <cstdint>

// The 12-tap polyphase kernel of the sample oscillator: 256 rows, row r for
// fractional positions in [r/256, (r + 1)/256); tap k weighs sample b - 5 + k.
struct NordSynthInterpolationKernel
{
    float taps[256][12];
};

// What a read needs of the zone being played.
struct NordSynthInterpolationContext
{
    const NordSynthInterpolationKernel* kernel = nullptr;
    bool looping = false;   // the zone has a loop
    bool looped = false;    // the voice has passed the loop end at least once
    int32_t loopStart = 0;  // S
    int32_t loopLength = 1; // N (at least 1)
    int32_t count = 0;      // Z, samples in the zone's data
};

// Reads sample zones at a fractional position: taps past the loop end
// continue at the loop start, taps before the data repeat the first sample.
// Thread contract: any thread; the kernel is built once on first use.
namespace NordSynth
{
const NordSynthInterpolationKernel& interpolationKernel();
float interpolate12(const NordSynthInterpolationContext& context, const float* samples, double position) noexcept;
} // namespace NordSynth
