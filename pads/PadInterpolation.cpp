/*
 * Reads one stereo frame between the samples of a looped pad. A linear reading is computed first
 * and serves both as the answer for ratios up to 1 and as the fallback when the filtered sum is
 * unusable. Faster reading sums windowed-sinc taps from the shared tables, with each tap's index
 * folded into the loop.
 */
#include "pads/PadInterpolation.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int halfTaps = 32;

PadSincTables buildTables()
{
    PadSincTables t;
    for (int i = 0; i < PadSincTables::size; ++i)
    {
        const double x = 32.0 * i / 4096.0;
        t.sinc[(size_t) i] = x <= 1.0e-12 ? 1.0f : (float) (std::sin(pi * x) / (pi * x));
        // The three terms cancel at the last entry, where rounding could otherwise leave a tiny
        // negative weight.
        t.window[(size_t) i] = (float) std::max(0.0, 0.42 + 0.5 * std::cos(pi * i / 4096.0) + 0.08 * std::cos(2.0 * pi * i / 4096.0));
    }
    return t;
}

// Linear reading of a table at a fractional index; past the end, the last entry.
inline double readTable(const std::array<float, PadSincTables::size>& table, double index) noexcept
{
    // The negated test also catches a NaN index before it reaches the cast to int.
    if (!(index < 4096.0))
        return table[4096];
    const int i = (int) index;
    const double f = index - i;
    return table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * f;
}

// Maps a tap position to a sample index, wrapping past the loop end: with a loop of 1000..5000,
// tap 5003 reads 1003. Taps before the sample wrap only if the loop starts at 0 (loop 0..100, tap
// -3 reads 97); otherwise they repeat sample 0.
inline int tapIndex(long j, int length, int loopStart, int loopEnd) noexcept
{
    const long span = loopEnd - loopStart;
    if (j < 0)
        return loopStart == 0 && span >= 1 ? (int) (((j % span) + span) % span) : 0;
    if (j < loopEnd)
        return (int) std::min<long>(j, length - 1);
    return span > 0 ? (int) ((j - loopStart) % span + loopStart) : (int) std::min<long>(j, length - 1);
}
} // namespace

const PadSincTables& getPadSincTables()
{
    static const PadSincTables tables = buildTables();
    return tables;
}

PadFrame interpolatePadSample(const float* left, const float* right, int length, int loopStart, int loopEnd,
                              double position, double ratio) noexcept
{
    const int i = std::clamp((int) position, 0, length - 1);
    // loopEnd is exclusive, so the neighbour of the loop's last sample is loopStart.
    const int next = i + 1 < loopEnd ? i + 1 : loopStart;
    const float f = (float) (position - i);
    PadFrame linear { left[i] + (left[next] - left[i]) * f, right[i] + (right[next] - right[i]) * f };
    if (!(std::isfinite(ratio) && ratio > 1.0))
        return linear;

    const auto& tables = getPadSincTables();
    // The cutoff as a fraction of the sample's own Nyquist frequency: a ratio of 2 gives 0.46,
    // which lands at 0.92 of Nyquist after the speed-up.
    const double cut = std::clamp(0.92 / ratio, 1.0e-6, 0.92);
    const long base = (long) std::floor(position);
    double sumL = 0.0, sumR = 0.0, sumW = 0.0;
    for (long j = base - halfTaps; j <= base + halfTaps; ++j)
    {
        const double d = std::abs((double) j - position);
        if (d >= halfTaps)
            continue;
        // Both tables are read at 128 entries per unit: the sinc's argument
        // cut × d covers 0..32, the window's argument d / 32 covers 0..1 over all
        // 4096 entries, so the window really tapers the sinc to 0 at 32 taps.
        const double weight = cut * readTable(tables.sinc, cut * d * 128.0) * readTable(tables.window, d / halfTaps * 4096.0);
        const int k = tapIndex(j, length, loopStart, loopEnd);
        sumL += weight * left[k];
        sumR += weight * right[k];
        sumW += weight;
    }
    if (std::isfinite(sumL) && std::isfinite(sumR) && std::abs(sumW) > 1.0e-12)
    {
        // Dividing by the summed weights keeps a constant signal at its level, whatever the cutoff
        // and the fractional position.
        const double l = sumL / sumW, r = sumR / sumW;
        if (std::isfinite(l) && std::isfinite(r))
            return { (float) l, (float) r };
    }
    return linear;
}
