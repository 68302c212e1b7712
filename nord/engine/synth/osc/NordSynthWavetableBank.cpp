/*
 * Turns short harmonic recipes into ready-to-play single-cycle waves and reads them back at any
 * pitch. harmonicAmplitude answers how strong one partial of one table is; buildWavetableBank sums
 * those partials as sines for each table and level, fades the top ones, then centres and
 * normalises the result. wavetableBank keeps the one shared copy, which nothing here changes once
 * it is built. At play time wavetableSample asks wavetableLevel for the richest version the pitch
 * allows and interpolates between two neighbouring samples, so a read costs no trigonometry.
 */
#include "nord/engine/synth/osc/NordSynthWavetableBank.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double bankPi = 3.14159265358979323846;

struct BankPartial
{
    int j;
    double a;
};

// Searches the list in order and returns 0 for a partial that is not in it, so a recipe names only
// the partials that sound.
template <size_t N>
double bankListed(const BankPartial (&list)[N], int j) noexcept
{
    for (const auto& p : list)
        if (p.j == j)
            return p.a;
    return 0.0;
}

// Uses floor rather than truncation, so a negative input also lands in the range from 0 up to 1:
// -0.25 gives 0.75. Table 19 needs this because its sine goes negative.
inline double bankFrac(double x) noexcept
{
    return x - std::floor(x);
}

// Shared by tables 33 and 34; the second adds four partials that this list does not hold, so no
// amplitude is counted twice.
constexpr BankPartial bankFullOrgan[] = { { 1, 1 },    { 2, 1 },    { 3, 0.85 },  { 4, 0.95 }, { 6, 0.75 },
                                          { 8, 0.85 }, { 10, 0.6 }, { 12, 0.65 }, { 16, 0.8 } };
} // namespace

namespace NordSynth
{
// Evaluates the recipe afresh for each call and keeps no state, so every level of a table sees the
// same amplitudes. Each recipe leaves the start phase at 0. Results may be negative (the sine
// recipes 42 to 44), which flips that partial's polarity, and they need no common scale because
// the build normalises each wave.
double harmonicAmplitude(int table, int partial, double& phase) noexcept
{
    phase = 0.0;
    const int j = std::max(partial, 1);
    // The recipes divide by this double; dividing by the integer could truncate to zero.
    const double jd = j;
    const bool odd = (j & 1) != 0;
    switch (table)
    {
        case 0:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 3, 0.55 }, { 7, 0.35 }, { 11, 0.22 } };
            // On top of the list, odd partials from 13 up get a faint tail: partial 13 adds 0.08 /
            // 13, about 0.006, while partial 12 adds nothing.
            return bankListed(l, j) + (odd && j >= 13 ? 0.08 / jd : 0.0);
        }
        case 1:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 4, 0.48 }, { 10, 0.14 } };
            return bankListed(l, j);
        }
        case 2:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 6, 0.32 }, { 12, 0.09 } };
            return bankListed(l, j);
        }
        case 3:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 2, 0.35 }, { 7, 0.28 }, { 14, 0.1 } };
            return bankListed(l, j) + (j >= 3 ? 0.02 / (jd * jd) : 0.0);
        }
        case 4:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 4, 0.36 }, { 9, 0.12 } };
            return bankListed(l, j);
        }
        case 5:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 2, 0.45 }, { 5, 0.5 }, { 9, 0.3 }, { 14, 0.18 } };
            return bankListed(l, j) + 0.04 / jd;
        }
        case 6:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 2, 0.28 }, { 3, 0.12 } };
            return bankListed(l, j) + (j >= 4 ? 0.03 / (jd * jd) : 0.0);
        }
        case 7:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 2, 0.22 }, { 3, 0.08 } };
            return bankListed(l, j);
        }
        case 8: return odd ? 1.0 / std::pow(jd, 1.15) : 0.06 / (jd * jd);
        case 9: return odd ? 1.0 / std::pow(jd, 0.9) : 0.1 / (jd * jd);
        // A bell centred on partial 4 over a falling floor: partial 4 gives 1 + 0.35 / 4 = 1.0875.
        case 10: return std::exp(-0.5 * std::pow((jd - 4.0) / 2.6, 2.0)) + 0.35 / jd;
        case 11: return (1.0 + 0.45 * std::sin(0.55 * jd)) * std::exp(-0.16 * jd);
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        {
            // The spacing runs from 2 (table 12) to 8 (table 18), and only partials 1, 1 + s, 1 +
            // 2s and so on sound. The first one after the fundamental has amplitude 1 / (1 + 0.6)
            // = 0.625 whatever the spacing.
            const int s = table - 10;
            return (j - 1) % s == 0 ? 1.0 / (1.0 + 0.6 * (jd - 1.0) / s) : 0.0;
        }
        // A hash of the partial number gives an irregular but repeatable factor between 0.55 and
        // 1.45. A real random source would make the levels of this table differ in timbre.
        case 19: return (0.55 + 0.9 * bankFrac(43758.5453 * std::sin(12.9898 * jd))) / jd;
        case 20: return 1.0 / std::pow(jd, 0.55);
        case 21: return j == 1 ? 0.0 : 1.0 / jd;
        case 22: return odd ? 1.0 / std::sqrt(jd) : 0.0;
        case 23:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 4, 0.4 }, { 8, 0.25 }, { 13, 0.16 } };
            return bankListed(l, j);
        }
        case 24:
        {
            static constexpr BankPartial l[] = { { 1, 0.9 }, { 3, 0.6 }, { 5, 0.45 }, { 9, 0.35 }, { 15, 0.22 } };
            return bankListed(l, j);
        }
        case 25: return j == 1 || j % 3 == 0 ? 1.0 / std::pow(jd, 0.8) : 0.0;
        case 26:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 2, 0.8 } };
            return bankListed(l, j);
        }
        case 27:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 3, 0.8 } };
            return bankListed(l, j);
        }
        case 28: return j <= 3 ? 1.0 : 0.0;
        case 29: return j <= 4 ? 1.0 : 0.0;
        case 30: return j <= 3 || j == 16 ? 1.0 : 0.0;
        case 31:
        {
            static constexpr BankPartial l[] = { { 1, 0.5 }, { 2, 1 }, { 4, 0.8 }, { 8, 0.6 }, { 16, 0.4 } };
            return bankListed(l, j);
        }
        case 32:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 8, 1 }, { 10, 1 }, { 12, 1 }, { 16, 1 } };
            return bankListed(l, j);
        }
        case 33: return bankListed(bankFullOrgan, j);
        case 34:
        {
            static constexpr BankPartial l[] = { { 5, 0.3 }, { 7, 0.3 }, { 20, 0.3 }, { 24, 0.3 } };
            return bankListed(bankFullOrgan, j) + bankListed(l, j);
        }
        case 35:
        {
            static constexpr BankPartial l[] = { { 1, 1 },    { 2, 0.68 }, { 3, 0.34 },
                                                 { 4, 0.42 }, { 6, 0.18 }, { 8, 0.22 } };
            return bankListed(l, j) + 0.04 / jd;
        }
        case 36:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 2, 0.5 }, { 3, 0.18 }, { 4, 0.1 }, { 8, 0.05 } };
            return bankListed(l, j);
        }
        case 37:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 4, 0.52 }, { 9, 0.29 }, { 15, 0.16 } };
            return bankListed(l, j) + 0.03 / (jd * jd);
        }
        case 38:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 3, 0.26 }, { 6, 0.18 }, { 11, 0.09 } };
            return bankListed(l, j);
        }
        case 39: return std::exp(-0.5 * (jd - 1.0)) * (1.0 + 0.5 * std::cos(jd));
        case 40:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 13, 0.12 }, { 14, 0.3 }, { 15, 0.12 } };
            return bankListed(l, j);
        }
        case 41:
        {
            static constexpr BankPartial l[] = { { 1, 1 }, { 2, 0.4 }, { 4, 0.5 }, { 9, 0.3 }, { 14, 0.25 } };
            return bankListed(l, j);
        }
        case 42: return std::sin(0.38 * jd) / std::pow(jd, 1.5);
        case 43: return std::sin(0.27 * jd) / std::pow(jd, 0.92);
        case 44: return std::sin(0.8796459430051422 * jd) / jd;
        // Takes table 45 and also any number outside 0 to 44, so an unknown table still yields a
        // wave.
        default: return j % 3 != 0 ? 1.0 / std::pow(jd, 0.88) : 0.0;
    }
}

void buildWavetableBank(NordSynthWavetableBank& bank)
{
    constexpr int L = NordSynthWavetableBank::kLength;
    // Sizes the whole bank up front, 46 × 8 × 2048 = 753664 floats or about 3 MB, and discards
    // what the bank held before.
    bank.samples.assign((size_t) NordSynthWavetableBank::kTables * NordSynthWavetableBank::kLevels * L, 0.0f);
    // Every partial starts at phase 0, so sin(k × j × 2π / 2048) is a read of
    // one cycle at index k × j modulo 2048.
    std::vector<double> sine((size_t) L);
    for (int k = 0; k < L; ++k)
        sine[(size_t) k] = std::sin(k * 2.0 * bankPi / L);
    std::vector<double> x((size_t) L);
    for (int t = 0; t < NordSynthWavetableBank::kTables; ++t)
        for (int level = 0; level < NordSynthWavetableBank::kLevels; ++level)
        {
            const int N = 256 >> level;
            std::fill(x.begin(), x.end(), 0.0);
            const int e = N * 3 / 4;
            for (int j = 1; j <= N; ++j)
            {
                double phase = 0.0;
                const double a = harmonicAmplitude(t, j, phase);
                // Skips the 2048-step sum for partials that add nothing audible. The test takes
                // the absolute value because negative amplitudes count too.
                if (std::abs(a) < 1e-7)
                    continue;
                // A raised-cosine fade over the top quarter softens the cut at N. With N = 8 the
                // fade starts after partial 6, so partial 7 is scaled by 0.75 and partial 8 by
                // 0.25; the + 1 keeps the last partial above zero. Levels with 4 or 2 partials are
                // not faded, as they have too few to lose.
                const double w = N > 4 && j > e ? (std::cos(bankPi * (j - e) / (N - e + 1)) + 1.0) * 0.5 : 1.0;
                const double g = a * w;
                // The table lookup holds only for a zero start phase. Masking with L - 1 is a
                // modulo because L is a power of two: k = 1000 and j = 3 read index 3000 - 2048 =
                // 952.
                if (phase == 0.0)
                    for (int k = 0; k < L; ++k)
                        x[(size_t) k] += g * sine[(size_t) ((k * j) & (L - 1))];
                else
                    for (int k = 0; k < L; ++k)
                        x[(size_t) k] += g * std::sin(k * j * 2.0 * bankPi / L + phase);
            }
            // The mean comes off before the peak is measured, so the peak is that of the wave
            // actually stored.
            double mean = 0.0;
            for (double v : x)
                mean += v;
            mean /= L;
            double peak = 0.0;
            for (double& v : x)
            {
                v -= mean;
                peak = std::max(peak, std::abs(v));
            }
            // Each level is scaled by its own peak. A wave that is practically silent becomes
            // zeros instead of being divided by almost nothing.
            const double scale = peak > 1e-9 ? 1.0 / peak : 0.0;
            float* out = bank.samples.data() + ((size_t) (t * NordSynthWavetableBank::kLevels + level)) * L;
            for (int k = 0; k < L; ++k)
                out[k] = (float) (x[(size_t) k] * scale);
        }
}

const NordSynthWavetableBank& wavetableBank()
{
    // If the build throws, for instance for lack of memory, the static stays uninitialised and the
    // next call tries again.
    static const NordSynthWavetableBank bank = [] {
        NordSynthWavetableBank b;
        buildWavetableBank(b);
        return b;
    }();
    return bank;
}

int wavetableLevel(double increment) noexcept
{
    // Gives the number of partials that fit. An increment of 0.01 allows 45, so the loop halves
    // 256 to 32 and returns level 3, whose top partial sits at 0.32 of the rate. A zero, negative
    // or NaN increment fails the comparison and gets level 0.
    const double limit = increment > 1e-6 ? 0.45 / increment : 256.0;
    int level = 0;
    int n = 256;
    while (n > limit && level < 7)
    {
        n >>= 1;
        ++level;
    }
    return level;
}

float wavetableSample(const NordSynthWavetableBank& bank, int table, double phase, double increment) noexcept
{
    const int level = wavetableLevel(increment);
    const float* x = bank.table(std::clamp(table, 0, NordSynthWavetableBank::kTables - 1), level);
    // A non-finite phase reads as 0, since converting it to an index would be undefined. A tiny
    // negative phase can round to exactly 1.0 after the subtraction, which the next test folds
    // back to 0.
    double f = std::isfinite(phase) ? phase - std::floor(phase) : 0.0;
    if (f >= 1.0)
        f = 0.0;
    const double pos = f * NordSynthWavetableBank::kLength;
    const int i0 = (int) pos & (NordSynthWavetableBank::kLength - 1);
    // The neighbour of sample 2047 is sample 0, so the cycle closes without a guard sample.
    const int i1 = (i0 + 1) & (NordSynthWavetableBank::kLength - 1);
    return x[i0] + (float) (pos - std::floor(pos)) * (x[i1] - x[i0]);
}
} // namespace NordSynth
