#include "master/detail/TruePeakDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TAVREL_TPD_SSE 1
#endif
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TAVREL_TPD_AVX2 1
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


#if TAVREL_TPD_AVX2
namespace
{
#define TAVREL_AVX2_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

// The four phase sums of eight neighbouring outputs, for both channels (kept
// as named values so that they stay in registers).
struct GroupSums
{
    __m256 l0, l1, l2, l3, r0, r1, r2, r3;
};

// Adds one tap: h0..h3 point at the tap's coefficients for the four phases,
// xl and xr at the samples it applies to for the eight outputs. Both channels
// share each broadcast coefficient, and the eight accumulators are enough
// independent chains to hide the fused multiply-add's latency.
TAVREL_AVX2_INLINE void addTap(GroupSums& s, const float* h0, const float* h1, const float* h2, const float* h3,
                               const float* xl, const float* xr) noexcept
{
    const __m256 vl = _mm256_loadu_ps(xl), vr = _mm256_loadu_ps(xr);
    const __m256 c0 = _mm256_broadcast_ss(h0), c1 = _mm256_broadcast_ss(h1);
    const __m256 c2 = _mm256_broadcast_ss(h2), c3 = _mm256_broadcast_ss(h3);
    s.l0 = _mm256_fmadd_ps(c0, vl, s.l0);
    s.l1 = _mm256_fmadd_ps(c1, vl, s.l1);
    s.l2 = _mm256_fmadd_ps(c2, vl, s.l2);
    s.l3 = _mm256_fmadd_ps(c3, vl, s.l3);
    s.r0 = _mm256_fmadd_ps(c0, vr, s.r0);
    s.r1 = _mm256_fmadd_ps(c1, vr, s.r1);
    s.r2 = _mm256_fmadd_ps(c2, vr, s.r2);
    s.r3 = _mm256_fmadd_ps(c3, vr, s.r3);
}

TAVREL_AVX2_INLINE __m256 magnitude(__m256 v) noexcept
{
    return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); // the sign bit cleared
}

// m raised, lane by lane, to the largest magnitude among the sums.
TAVREL_AVX2_INLINE __m256 largestMagnitude(const GroupSums& s, __m256 m) noexcept
{
    m = _mm256_max_ps(m, _mm256_max_ps(_mm256_max_ps(magnitude(s.l0), magnitude(s.l1)),
                                       _mm256_max_ps(magnitude(s.l2), magnitude(s.l3))));
    return _mm256_max_ps(m, _mm256_max_ps(_mm256_max_ps(magnitude(s.r0), magnitude(s.r1)),
                                          _mm256_max_ps(magnitude(s.r2), magnitude(s.r3))));
}

// Largest magnitude among the sixteen phase sums (short and long, both
// channels) of eight neighbouring outputs: lane k belongs to the output at
// xl[k] and xr[k], whose sample j steps back is xl[k - j] and xr[k - j].
__attribute__((target("avx2,fma"))) void groupPeaksAvx2(const float* xl, const float* xr,
                                                         const float (*longKernels)[4], float* out) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    GroupSums shortSums{zero, zero, zero, zero, zero, zero, zero, zero};
    for (int k = 0; k < TruePeakDetector::shortTaps; ++k)
        addTap(shortSums, &shortKernel[0][k], &shortKernel[1][k], &shortKernel[2][k], &shortKernel[3][k], xl - k, xr - k);
    GroupSums longSums{zero, zero, zero, zero, zero, zero, zero, zero};
    for (int j = 0; j < TruePeakDetector::longTaps; ++j)
        addTap(longSums, &longKernels[j][0], &longKernels[j][1], &longKernels[j][2], &longKernels[j][3], xl - j, xr - j);
    _mm256_storeu_ps(out, largestMagnitude(longSums, largestMagnitude(shortSums, zero)));
}
#undef TAVREL_AVX2_INLINE

#define TAVREL_AVX512_INLINE __attribute__((target("avx512f"), always_inline)) inline

// The same sums for sixteen neighbouring outputs: every lane runs the very
// multiply-adds, in the same order, that the eight-wide kernel runs for its
// output, so the two give the same bits; this one halves the instructions.
struct WideSums
{
    __m512 l0, l1, l2, l3, r0, r1, r2, r3;
};

TAVREL_AVX512_INLINE void addWideTap(WideSums& s, const float* h0, const float* h1, const float* h2, const float* h3,
                                     const float* xl, const float* xr) noexcept
{
    const __m512 vl = _mm512_loadu_ps(xl), vr = _mm512_loadu_ps(xr);
    const __m512 c0 = _mm512_set1_ps(*h0), c1 = _mm512_set1_ps(*h1);
    const __m512 c2 = _mm512_set1_ps(*h2), c3 = _mm512_set1_ps(*h3);
    s.l0 = _mm512_fmadd_ps(c0, vl, s.l0);
    s.l1 = _mm512_fmadd_ps(c1, vl, s.l1);
    s.l2 = _mm512_fmadd_ps(c2, vl, s.l2);
    s.l3 = _mm512_fmadd_ps(c3, vl, s.l3);
    s.r0 = _mm512_fmadd_ps(c0, vr, s.r0);
    s.r1 = _mm512_fmadd_ps(c1, vr, s.r1);
    s.r2 = _mm512_fmadd_ps(c2, vr, s.r2);
    s.r3 = _mm512_fmadd_ps(c3, vr, s.r3);
}

TAVREL_AVX512_INLINE __m512 wideMagnitude(__m512 v) noexcept
{
    return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(0x7fffffff)));
}

TAVREL_AVX512_INLINE __m512 largestWideMagnitude(const WideSums& s, __m512 m) noexcept
{
    m = _mm512_maskz_max_ps(0xFFFF, m, _mm512_maskz_max_ps(0xFFFF, _mm512_maskz_max_ps(0xFFFF, wideMagnitude(s.l0), wideMagnitude(s.l1)),
                                       _mm512_maskz_max_ps(0xFFFF, wideMagnitude(s.l2), wideMagnitude(s.l3))));
    return _mm512_maskz_max_ps(0xFFFF, m, _mm512_maskz_max_ps(0xFFFF, _mm512_maskz_max_ps(0xFFFF, wideMagnitude(s.r0), wideMagnitude(s.r1)),
                                          _mm512_maskz_max_ps(0xFFFF, wideMagnitude(s.r2), wideMagnitude(s.r3))));
}

__attribute__((target("avx512f"))) void groupPeaksAvx512(const float* xl, const float* xr,
                                                          const float (*longKernels)[4], float* out) noexcept
{
    const __m512 zero = _mm512_setzero_ps();
    WideSums shortSums{zero, zero, zero, zero, zero, zero, zero, zero};
    for (int k = 0; k < TruePeakDetector::shortTaps; ++k)
        addWideTap(shortSums, &shortKernel[0][k], &shortKernel[1][k], &shortKernel[2][k], &shortKernel[3][k], xl - k,
                   xr - k);
    WideSums longSums{zero, zero, zero, zero, zero, zero, zero, zero};
    for (int j = 0; j < TruePeakDetector::longTaps; ++j)
        addWideTap(longSums, &longKernels[j][0], &longKernels[j][1], &longKernels[j][2], &longKernels[j][3], xl - j,
                   xr - j);
    _mm512_storeu_ps(out, largestWideMagnitude(longSums, largestWideMagnitude(shortSums, zero)));
}
// Two groups of sixteen side by side: sixteen independent accumulators keep
// both multiply-add units busy through their latency. Lane for lane the same
// operations as above.
__attribute__((target("avx512f"))) void pairPeaksAvx512(const float* xl, const float* xr,
                                                         const float (*longKernels)[4], float* out) noexcept
{
    const __m512 zero = _mm512_setzero_ps();
    WideSums a{zero, zero, zero, zero, zero, zero, zero, zero};
    WideSums b{zero, zero, zero, zero, zero, zero, zero, zero};
    for (int k = 0; k < TruePeakDetector::shortTaps; ++k)
    {
        addWideTap(a, &shortKernel[0][k], &shortKernel[1][k], &shortKernel[2][k], &shortKernel[3][k], xl - k, xr - k);
        addWideTap(b, &shortKernel[0][k], &shortKernel[1][k], &shortKernel[2][k], &shortKernel[3][k], xl + 16 - k,
                   xr + 16 - k);
    }
    __m512 peakA = largestWideMagnitude(a, zero), peakB = largestWideMagnitude(b, zero);
    a = WideSums{zero, zero, zero, zero, zero, zero, zero, zero};
    b = WideSums{zero, zero, zero, zero, zero, zero, zero, zero};
    for (int j = 0; j < TruePeakDetector::longTaps; ++j)
    {
        addWideTap(a, &longKernels[j][0], &longKernels[j][1], &longKernels[j][2], &longKernels[j][3], xl - j, xr - j);
        addWideTap(b, &longKernels[j][0], &longKernels[j][1], &longKernels[j][2], &longKernels[j][3], xl + 16 - j,
                   xr + 16 - j);
    }
    _mm512_storeu_ps(out, largestWideMagnitude(a, peakA));
    _mm512_storeu_ps(out + 16, largestWideMagnitude(b, peakB));
}
#undef TAVREL_AVX512_INLINE
} // namespace
#endif

TruePeakDetector::TruePeakDetector() noexcept = default;

bool TruePeakDetector::processorHasAvx2() noexcept
{
#if TAVREL_TPD_AVX2
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return has;
#else
    return false;
#endif
}

bool TruePeakDetector::processorHasAvx512() noexcept
{
#if TAVREL_TPD_AVX2
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f");
    }();
    return has;
#else
    return false;
#endif
}

bool TruePeakDetector::useKernel(Kernel k) noexcept
{
    if ((k == Kernel::avx2 && !processorHasAvx2()) || (k == Kernel::avx512 && !processorHasAvx512()))
        return false;
    kernel = k;
    return true;
}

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
    kernel = processorHasAvx512() ? Kernel::avx512 : processorHasAvx2() ? Kernel::avx2 : Kernel::portable;
}

void TruePeakDetector::reset() noexcept
{
    sinceOverGate = longTaps;
    for (auto& c : channels)
    {
        c.line.fill(0.0f);
    }
}

void TruePeakDetector::pushBlock(const float* l, const float* r, int n, float ceiling, float* peaks) noexcept
{
    n = std::clamp(n, 0, maxBlock);
    const float gate = ceiling / normBound;
    const float* in[2] = {l, r};

    // Append the block behind the history; x[i - 144] is the sample that
    // leaves the 144-sample window when x[i] enters it.
    for (int ch = 0; ch < 2; ++ch)
        std::memcpy(channels[(size_t) ch].line.data() + longTaps, in[ch], sizeof(float) * (size_t) n);

    // The gate: an output needs the interpolators while any of the last 144
    // samples (its own included) of either channel exceeds the gate level.
    // Where the block's samples do is a bit mask; the flagged outputs are then
    // those still in reach of the history's last such sample and those from
    // the block's first one on.
    std::uint64_t over = 0;
    {
        int i = 0;
#if TAVREL_TPD_SSE
        const __m128 g = _mm_set1_ps(gate), signless = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        for (; i + 4 <= n; i += 4)
        {
            const __m128 a = _mm_and_ps(_mm_loadu_ps(l + i), signless), b = _mm_and_ps(_mm_loadu_ps(r + i), signless);
            const int bits = _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(a, g), _mm_cmpgt_ps(b, g)));
            over |= (std::uint64_t) bits << i;
            _mm_storeu_ps(peaks + i, _mm_max_ps(a, b));
        }
#endif
        for (; i < n; ++i)
        {
            const float a = std::abs(l[i]), b = std::abs(r[i]);
            over |= (std::uint64_t) (a > gate || b > gate) << i;
            peaks[i] = std::max(a, b);
        }
    }
    const int reach = longTaps - 1 - sinceOverGate; // outputs below this still see the history's last one
    const int firstOver = over != 0 ? __builtin_ctzll(over) : n;
    bool flagged[maxBlock];
    for (int i = 0; i < n; ++i)
        flagged[i] = i < reach || i >= firstOver;
    const bool anyFlagged = reach > 0 || firstOver < n;
    sinceOverGate = over != 0 ? n - 1 - (63 - __builtin_clzll(over)) : std::min(sinceOverGate + n, (int) longTaps);

    if (anyFlagged)
    {
        if (kernel == Kernel::avx512)
            peaksAvx512(n, flagged, peaks);
        else if (kernel == Kernel::avx2)
            peaksAvx2(n, flagged, peaks);
        else
            peaksPortable(n, flagged, peaks);
    }

    // Keep the newest 144 samples as the history of the next block.
    for (auto& c : channels)
        std::memmove(c.line.data(), c.line.data() + n, sizeof(float) * (size_t) longTaps);
}

void TruePeakDetector::peaksAvx2(int n, const bool* flagged, float* peaks) const noexcept
{
#if TAVREL_TPD_AVX2
    const float* xl = channels[0].line.data() + longTaps;
    const float* xr = channels[1].line.data() + longTaps;
    for (int i0 = 0; i0 < n; i0 += 8)
    {
        const int count = std::min(8, n - i0);
        bool any = false;
        for (int k = 0; k < count; ++k)
            any = any || flagged[i0 + k];
        if (!any)
            continue;
        float group[8];
        groupPeaksAvx2(xl + i0, xr + i0, longKernels, group);
        for (int k = 0; k < count; ++k)
            if (flagged[i0 + k])
                peaks[i0 + k] = std::max(peaks[i0 + k], group[k]);
    }
#else
    peaksPortable(n, flagged, peaks);
#endif
}

void TruePeakDetector::peaksAvx512(int n, const bool* flagged, float* peaks) const noexcept
{
#if TAVREL_TPD_AVX2
    const float* xl = channels[0].line.data() + longTaps;
    const float* xr = channels[1].line.data() + longTaps;
    for (int i0 = 0; i0 < n;)
    {
        const int width = n - i0 > 16 ? 32 : 16;
        const int count = std::min(width, n - i0);
        bool any = false;
        for (int k = 0; k < count; ++k)
            any = any || flagged[i0 + k];
        if (any)
        {
            float group[32];
            if (width == 32)
                pairPeaksAvx512(xl + i0, xr + i0, longKernels, group);
            else
                groupPeaksAvx512(xl + i0, xr + i0, longKernels, group);
            for (int k = 0; k < count; ++k)
                if (flagged[i0 + k])
                    peaks[i0 + k] = std::max(peaks[i0 + k], group[k]);
        }
        i0 += width;
    }
#else
    peaksPortable(n, flagged, peaks);
#endif
}

void TruePeakDetector::peaksPortable(int n, const bool* flagged, float* peaks) const noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (!flagged[i])
            continue;
        float best = peaks[i];
        for (const auto& c : channels)
        {
            // The output's sample j steps back is x[-j].
            const float* x = c.line.data() + longTaps + i;
            for (int p = 0; p < phases; ++p)
            {
                float sum = 0.0f;
                for (int k = 0; k < shortTaps; ++k)
                    sum += shortKernel[p][k] * x[-k];
                best = std::max(best, std::abs(sum));
            }
#if TAVREL_TPD_SSE
            __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps(), acc2 = _mm_setzero_ps(), acc3 = _mm_setzero_ps();
            for (int j = 0; j < longTaps; j += 4)
            {
                acc0 = _mm_add_ps(acc0, _mm_mul_ps(_mm_load_ps(longKernels[j]), _mm_set1_ps(x[-j])));
                acc1 = _mm_add_ps(acc1, _mm_mul_ps(_mm_load_ps(longKernels[j + 1]), _mm_set1_ps(x[-j - 1])));
                acc2 = _mm_add_ps(acc2, _mm_mul_ps(_mm_load_ps(longKernels[j + 2]), _mm_set1_ps(x[-j - 2])));
                acc3 = _mm_add_ps(acc3, _mm_mul_ps(_mm_load_ps(longKernels[j + 3]), _mm_set1_ps(x[-j - 3])));
            }
            alignas(16) float sums[4];
            _mm_store_ps(sums, _mm_add_ps(_mm_add_ps(acc0, acc1), _mm_add_ps(acc2, acc3)));
#else
            float sums[4] = {};
            for (int j = 0; j < longTaps; ++j)
                for (int p = 0; p < phases; ++p)
                    sums[p] += longKernels[j][p] * x[-j];
#endif
            for (float s : sums)
                best = std::max(best, std::abs(s));
        }
        peaks[i] = best;
    }
}
} // namespace tavrel::master::detail
