#include "master/detail/TruePeakDetector.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TAVREL_TPD_SSE 1
#endif

namespace tavrel::master::detail
{
namespace
{
// 4x over-sampling true-peak filter of the broadcast loudness recommendation
// (48 published coefficients: 4 phases x 12 taps, tap k applies to the sample
// k steps back).
constexpr float shortKernel[TruePeakDetector::phases][TruePeakDetector::shortTaps] = {
    {0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f,
     0.1373291015625f, 0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f,
     0.0148925781250f, -0.0083007812500f},
    {-0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f,
     0.4650878906250f, 0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f,
     0.0330810546875f, -0.0189208984375f},
    {-0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f,
     0.7797851562500f, 0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f,
     0.0292968750000f, -0.0291748046875f},
    {-0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f,
     0.9721679687500f, 0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f,
     0.0109863281250f, 0.0017089843750f}};

double sinc(double x) noexcept
{
    if (std::abs(x) < 1.0e-12)
        return 1.0;
    const double px = 3.14159265358979323846 * x;
    return std::sin(px) / px;
}
} // namespace

TruePeakDetector::TruePeakDetector() noexcept = default;

void TruePeakDetector::prepare() noexcept
{
    normBound = shortNormBound;
    double largest = 0.0;
    for (int p = 0; p < phases; ++p)
    {
        const double f = 0.125 + 0.25 * p;
        double absSum = 0.0;
        for (int j = 0; j < longTaps; ++j)
        {
            const double b = 71.5 - j + f;
            const double tap = sinc(b) * sinc(b / 72.0);
            longKernels[j][p] = (float) tap;
            absSum += std::abs((double) (float) tap);
        }
        largest = std::max(largest, absSum);
    }
    normBound = std::max(normBound, (float) largest);
}

void TruePeakDetector::reset() noexcept
{
    for (auto& c : channels)
    {
        c.shortHistory.fill(0.0f);
        c.longHistory.fill(0.0f);
        c.overGate = 0;
    }
    shortPos = 0;
    longPos = 0;
}

float TruePeakDetector::push(float l, float r, float ceiling) noexcept
{
    const float gate = ceiling / normBound;
    const float in[2] = {l, r};

    for (int ch = 0; ch < 2; ++ch)
    {
        auto& c = channels[(size_t) ch];
        if (std::abs(c.longHistory[(size_t) longPos]) > gate && c.overGate > 0)
            --c.overGate;
        c.shortHistory[(size_t) shortPos] = in[ch];
        c.longHistory[(size_t) longPos] = in[ch];
        c.longHistory[(size_t) (longPos + longTaps)] = in[ch];
        if (std::abs(in[ch]) > gate)
            ++c.overGate;
    }

    float result = std::max(std::abs(l), std::abs(r));

    if (channels[0].overGate != 0 || channels[1].overGate != 0)
        for (const auto& c : channels)
            result = std::max(result, channelPeak(c));

    shortPos = shortPos == shortTaps - 1 ? 0 : shortPos + 1;
    longPos = longPos == 0 ? longTaps - 1 : longPos - 1;
    return result;
}

float TruePeakDetector::channelPeak(const Channel& c) const noexcept
{
    float best = 0.0f;

    // Short interpolator over the 12 newest samples (newest at shortPos).
    for (int p = 0; p < phases; ++p)
    {
        float sum = 0.0f;
        int idx = shortPos;
        for (int k = 0; k < shortTaps; ++k)
        {
            sum += shortKernel[p][k] * c.shortHistory[(size_t) idx];
            idx = idx == 0 ? shortTaps - 1 : idx - 1;
        }
        best = std::max(best, std::abs(sum));
    }

    // Long interpolator: the 144 newest samples lie contiguous from longPos,
    // newest first. The four phases are computed side by side (one lane each).
    const float* x = c.longHistory.data() + longPos;
#if TAVREL_TPD_SSE
    __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps(), acc2 = _mm_setzero_ps(), acc3 = _mm_setzero_ps();
    for (int j = 0; j < longTaps; j += 4)
    {
        acc0 = _mm_add_ps(acc0, _mm_mul_ps(_mm_load_ps(longKernels[j]), _mm_set1_ps(x[j])));
        acc1 = _mm_add_ps(acc1, _mm_mul_ps(_mm_load_ps(longKernels[j + 1]), _mm_set1_ps(x[j + 1])));
        acc2 = _mm_add_ps(acc2, _mm_mul_ps(_mm_load_ps(longKernels[j + 2]), _mm_set1_ps(x[j + 2])));
        acc3 = _mm_add_ps(acc3, _mm_mul_ps(_mm_load_ps(longKernels[j + 3]), _mm_set1_ps(x[j + 3])));
    }
    alignas(16) float sums[4];
    _mm_store_ps(sums, _mm_add_ps(_mm_add_ps(acc0, acc1), _mm_add_ps(acc2, acc3)));
#else
    float sums[4] = {};
    for (int j = 0; j < longTaps; ++j)
        for (int p = 0; p < phases; ++p)
            sums[p] += longKernels[j][p] * x[j];
#endif
    for (float s : sums)
        best = std::max(best, std::abs(s));
    return best;
}
} // namespace tavrel::master::detail
