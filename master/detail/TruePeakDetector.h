#pragma once

#include <array>
#include <cstdint>

namespace tavrel::master::detail
{
// Estimates the inter-sample (true) peak of a stereo stream, a block at a time.
// Two interpolators: the 4-phase, 12-tap filter of the broadcast loudness
// recommendation and a 4-phase, 144-tap Lanczos (a = 72) filter. The expensive
// sums run only while some of the last 144 samples exceeds a gate level below
// which no interpolated value can reach the ceiling.
//
// Each channel keeps its history as one straight line, oldest first: the 144
// samples before the block, then the block. Every output of the block thus
// reads its taps from one contiguous stretch, and the sums run across eight
// neighbouring outputs at once (AVX2 with fused multiply-add where the
// processor has it, sixteen with AVX-512, chosen at prepare()); otherwise
// across the four phases of one output.
// Thread: owned by one MasterLimiter, used on its audio thread only.
class TruePeakDetector
{
public:
    static constexpr int shortTaps = 12;
    static constexpr int longTaps = 144;
    static constexpr int phases = 4;
    static constexpr int maxBlock = 64; // at most 64: a block's gate crossings fit one 64-bit mask
    static constexpr float shortNormBound = 2.0228271f;

    enum class Kernel
    {
        portable, // four phases of one output side by side (SSE where present)
        avx2,     // eight outputs side by side, fused multiply-add
        avx512    // sixteen outputs side by side: the same bits as avx2, half the instructions
    };

    TruePeakDetector() noexcept;

    // Builds the long kernels (once), raises the norm bound to theirs and picks
    // the fastest kernel this processor runs.
    void prepare() noexcept;
    // Clears histories and gate counts.
    void reset() noexcept;
    // Pushes n stereo samples (1..maxBlock) and writes for each its peak
    // estimate (>= max(|l[i]|, |r[i]|)) to peaks[i]. No allocation.
    void pushBlock(const float* l, const float* r, int n, float ceiling, float* peaks) noexcept;

    float getNormBound() const noexcept { return normBound; }
    Kernel getKernel() const noexcept { return kernel; }
    // Chooses the kernel (tests compare the two); avx2 is refused where the
    // processor lacks it. Returns whether the kernel is now in use.
    bool useKernel(Kernel k) noexcept;
    static bool processorHasAvx2() noexcept;
    static bool processorHasAvx512() noexcept;

private:
    static constexpr int pad = 32; // the last group of thirty-two may read past the block
    struct Channel
    {
        alignas(32) std::array<float, longTaps + maxBlock + pad> line{};
    };

    std::array<Channel, 2> channels;
    // Samples since the last one of either channel above the gate, up to
    // longTaps (none in reach).
    int sinceOverGate = longTaps;
    float normBound = shortNormBound;
    Kernel kernel = Kernel::portable;
    // Tap-major: longKernels[j][phase], so the four phases of one tap sit together.
    alignas(32) float longKernels[longTaps][phases]{};

    void peaksPortable(int n, const bool* flagged, float* peaks) const noexcept;
    void peaksAvx2(int n, const bool* flagged, float* peaks) const noexcept;
    void peaksAvx512(int n, const bool* flagged, float* peaks) const noexcept;
};
} // namespace tavrel::master::detail
