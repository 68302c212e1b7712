/*
 * Resamples between two rates by summing stored frames under a shared windowed-sinc kernel.
 * prepare derives the kernel's width, table step and gains from the rate ratio; pushInput and
 * pushOutput fill the two rings, and tapSum and read evaluate them at fractional times. Times are
 * counted in outer samples, with negative values in the past.
 */
#include "nord/engine/effects/NordFractionalDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
struct KernelTable
{
    // Only the first 2048 pairs are filled. The rest stay zero, so a distance that lands exactly
    // on the kernel edge, index 2048, contributes nothing.
    float pairs[NordFractionalDelay::kKernelPoints][2] {};

    KernelTable() noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        // One entry more than the pairs, because the last slope needs the value after it.
        std::array<double, 2049> h {};
        const double i0Beta = juce::dsp::SpecialFunctions::besselI0(8.0);
        for (int i = 0; i <= 2048; ++i)
        {
            const double x = 0.9 * (double) i / 256.0;
            const double sinc = i == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
            const double r = (double) i / 2048.0;
            h[(size_t) i] = 0.9 * sinc * juce::dsp::SpecialFunctions::besselI0(8.0 * std::sqrt(std::max(1.0 - r * r, 0.0))) / i0Beta;
        }
        for (int i = 0; i < 2048; ++i)
        {
            pairs[i][0] = (float) h[(size_t) i];
            pairs[i][1] = (float) (h[(size_t) i + 1] - h[(size_t) i]);
        }
    }
};
} // namespace

// The static is built on the first call. prepare makes that call and keeps the pointer, so the
// audio thread does not build the table.
const NordFractionalDelay::KernelPair* NordFractionalDelay::sharedKernel() noexcept
{
    static const KernelTable table;
    return table.pairs;
}

void NordFractionalDelay::prepare(double outerRate, double innerRate) noexcept
{
    bypass = std::abs(outerRate - innerRate) < 0.01;
    ratio = outerRate / innerRate;
    // When the outer rate is higher the kernel is stretched to cut at the inner band edge. For
    // 96000 to 48000, ratio is 2, cutoff 0.5, halfLength 16, tableStep 128 and readDelayWrapper
    // 34.
    cutoff = std::min(1.0 / ratio, 1.0);
    halfLength = 8.0 / cutoff;
    readDelayWrapper = 2.0 * halfLength + std::max(ratio, 1.0);
    readDelayDirect = std::max(ratio, 1.0) + halfLength;
    tableStep = 256.0 * cutoff;
    writeGain = (float) cutoff;
    // Frames in the output ring lie ratio outer samples apart, so their weights add up to about 1
    // / (cutoff * ratio); this brings the level back to one. writeGain does the same for input
    // frames one sample apart.
    readGain = (float) (cutoff * ratio);
    kernel = sharedKernel();
    clear();
}

void NordFractionalDelay::clear() noexcept
{
    std::memset(inputRing, 0, sizeof inputRing);
    std::memset(outputRing, 0, sizeof outputRing);
    // A run of 128 marks a ring as all zeros, which lets read return without summing.
    inputZeroRun = outputZeroRun = 128;
    inputWriteIndex = outputWriteIndex = 0;
    phase = 0.0;
    newestTime = -1e9;
}

void NordFractionalDelay::pushOutput(float left, float right) noexcept
{
    outputWriteIndex = (outputWriteIndex + 1) & 127;
    // The copy 128 places on lets the readers step back up to 127 frames from outputWriteIndex +
    // 128 without masking.
    outputRing[outputWriteIndex][0] = outputRing[outputWriteIndex + 128][0] = left;
    outputRing[outputWriteIndex][1] = outputRing[outputWriteIndex + 128][1] = right;
    outputZeroRun = (left == 0.0f && right == 0.0f) ? std::min(outputZeroRun + 1, 128) : 0;
}

void NordFractionalDelay::pushInput(float left, float right) noexcept
{
    inputWriteIndex = (inputWriteIndex + 1) & 127;
    inputRing[inputWriteIndex][0] = inputRing[inputWriteIndex + 128][0] = left;
    inputRing[inputWriteIndex][1] = inputRing[inputWriteIndex + 128][1] = right;
    inputZeroRun = (left == 0.0f && right == 0.0f) ? std::min(inputZeroRun + 1, 128) : 0;
}

void NordFractionalDelay::read(double delay, float& left, float& right) const noexcept
{
    left = right = 0.0f;
    if (outputZeroRun >= 128 || kernel == nullptr)
        return;
    const double x = -delay;
    double t = newestTime;
    int i = 0;
    // Frame i lies ratio * i before newestTime. This skips frames too new for the kernel; the next
    // loop sums until one is too old or the ring's bound is reached.
    while (x - t <= -halfLength && i < 127)
    {
        t -= ratio;
        ++i;
    }
    float sumLeft = 0.0f, sumRight = 0.0f;
    while (i < 127 && x - t < halfLength)
    {
        const double d = std::abs(x - t) * tableStep;
        const int k = (int) d;
        const float w = kernel[k][0] + (float) (d - (double) k) * kernel[k][1];
        const float* frame = outputRing[outputWriteIndex + 128 - i];
        sumLeft += w * frame[0];
        sumRight += w * frame[1];
        t -= ratio;
        ++i;
    }
    left = sumLeft * readGain;
    right = sumRight * readGain;
}

void NordFractionalDelay::tapSum(double x, float& left, float& right) const noexcept
{
    left = right = 0.0f;
    if (kernel == nullptr)
        return;
    // Frame i sits at time -i, so the kernel covers i from -x - halfLength to halfLength - x. With
    // halfLength 8 and x = -8.25 that is frames 1 to 16. The lower bound of 0 drops positions
    // newer than the last frame pushed.
    const int first = std::max((int) std::ceil(-x - halfLength), 0);
    // The ring holds 128 frames: wider kernels (hosts above eight times the
    // inner rate) are cut there rather than read past the ring.
    const int last = std::min((int) std::floor(halfLength - x), 127);
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (int i = first; i <= last; ++i)
    {
        const double u = std::abs((double) i + x) * tableStep;
        const int n = std::min((int) u, kKernelPoints - 1);
        const float w = kernel[n][0] + (float) (u - (double) n) * kernel[n][1];
        const float* frame = inputRing[inputWriteIndex + 128 - i];
        sumLeft += w * frame[0];
        sumRight += w * frame[1];
    }
    left = sumLeft;
    right = sumRight;
}
