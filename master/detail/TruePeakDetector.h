#pragma once

#include <array>
#include <cstdint>

namespace tavrel::master::detail
{
// Estimates the inter-sample (true) peak of a stereo stream, sample by sample.
// Two interpolators: the 4-phase, 12-tap filter of the broadcast loudness
// recommendation and a 4-phase, 144-tap Lanczos (a = 72) filter. The expensive
// sums run only while some of the last 144 samples exceeds a gate level below
// which no interpolated value can reach the ceiling.
// Thread: owned by one MasterLimiter, used on its audio thread only.
class TruePeakDetector
{
public:
    static constexpr int shortTaps = 12;
    static constexpr int longTaps = 144;
    static constexpr int phases = 4;
    static constexpr float shortNormBound = 2.0228271f;

    TruePeakDetector() noexcept;

    // Builds the long kernels (once) and raises the norm bound to theirs.
    void prepare() noexcept;
    // Clears histories, gate counts and positions.
    void reset() noexcept;
    // Pushes one stereo sample; returns the peak estimate (>= max(|l|, |r|)).
    float push(float l, float r, float ceiling) noexcept;

    float getNormBound() const noexcept { return normBound; }

private:
    struct Channel
    {
        std::array<float, shortTaps> shortHistory{};
        std::array<float, 2 * longTaps> longHistory{};
        int overGate = 0;
    };

    std::array<Channel, 2> channels;
    int shortPos = 0; // next write position, moves forward
    int longPos = 0;  // newest sample position, moves backward
    float normBound = shortNormBound;
    // Tap-major: longKernels[j][phase], so the four phases of one tap sit together.
    alignas(16) float longKernels[longTaps][phases]{};

    float channelPeak(const Channel& c) const noexcept;
};
} // namespace tavrel::master::detail
