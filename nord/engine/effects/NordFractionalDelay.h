#pragma once

#include <cstdint>

// Converts a stereo stream between an outer rate (the host's) and a fixed inner
// rate with a windowed-sinc kernel read at arbitrary fractional positions.
// The output ring is filled at the inner rate and read at the outer rate; the
// input ring is filled at the outer rate and read at the inner rate by the
// internal-rate wrapper (NordInternalRate.h). Each ring keeps 128 frames, every
// frame stored twice so 128 consecutive older frames read without wrapping.
// All instances share one kernel table, built once on first use.
// Thread contract: prepare on the preparing thread (it may build the shared
// table); everything else on the one audio thread that owns the instance.
struct NordFractionalDelay
{
    // Kernel: 8 zero crossings each side, 256 points per crossing, cut-off at
    // 0.9 of the band edge, Kaiser window (beta 8); pairs (value, slope).
    static constexpr int kKernelPoints = 2056;
    using KernelPair = float[2];
    static const KernelPair* sharedKernel() noexcept;

    bool bypass = false;
    double ratio = 0.5529655296552966; // outer rate / inner rate
    double cutoff = 1.0;               // min(1 / ratio, 1)
    double halfLength = 8.0;           // kernel half width in outer samples
    double readDelayWrapper = 17.0;
    double readDelayDirect = 9.0;
    double tableStep = 256.0;          // table points per outer sample
    double phase = 0.0;                // next inner sample relative to the current outer one
    double newestTime = -1e9;          // time of the newest output frame, in outer samples
    float writeGain = 1.0f;
    float readGain = 0.552965521812439f;
    const KernelPair* kernel = nullptr;
    float inputRing[256][2] {};
    float outputRing[256][2] {};
    int inputWriteIndex = 0, outputWriteIndex = 0;
    int inputZeroRun = 128, outputZeroRun = 128;

    void prepare(double outerRate, double innerRate) noexcept;
    // Rings, counters, indices, phase and newest time as prepare leaves them.
    void clear() noexcept;

    void pushOutput(float left, float right) noexcept;
    // One outer frame into the input ring (the wrapper's side).
    void pushInput(float left, float right) noexcept;
    // The output ring at `delay` outer samples before the current one.
    void read(double delay, float& left, float& right) const noexcept;
    // The band-limited value of the input ring at x outer samples (negative:
    // in the past), not normalised.
    void tapSum(double x, float& left, float& right) const noexcept;
};
