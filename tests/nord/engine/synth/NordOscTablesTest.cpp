/*
 * Checks the oscillator tables and the functions that read them against stored kernel rows, closed
 * formulas and limits on the inputs. Most tests fetch a table through its accessor, compare chosen
 * entries, then call the function that picks a table or makes a sample. The wavetable test goes
 * further and runs its own Fourier sums over the 46 tables at all eight levels. The tests pass no
 * results to each other, so they can run in any order.
 */
#include "NordOscTestSignal.h"

#include "nord/engine/synth/osc/NordSynthFmOscillator.h"
#include "nord/engine/synth/osc/NordSynthSampleInterpolator.h"
#include "nord/engine/synth/osc/NordSynthWaveOscillator.h"
#include "nord/engine/synth/osc/NordSynthWavetableBank.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Worked rows of the sample interpolator's kernel (after the division).
TEST(NordOscTables, InterpolationKernelRows)
{
    // Quarter points of the 256 rows plus the last row. Rows 64 and 192 hold the same numbers in
    // reverse, so a kernel with its tap order flipped fails here, although a symmetry check alone
    // would accept it.
    const struct
    {
        int row;
        double taps[12];
    } rows[] = {
        { 0,
          { -0.001941, 0.010125, -0.029616, 0.059316, -0.087980, 1.100049, -0.087980, 0.059316, -0.029616, 0.010125,
            -0.001941, 0.000074 } },
        { 64,
          { -0.000720, 0.006285, -0.026884, 0.078885, -0.197496, 0.961533, 0.208309, -0.030026, -0.003751, 0.005725,
            -0.002063, 0.000215 } },
        { 128,
          { 0.000090, 0.000772, -0.009324, 0.043667, -0.146787, 0.611592, 0.611592, -0.146787, 0.043667, -0.009324,
            0.000772, 0.000090 } },
        { 192,
          { 0.000215, -0.002063, 0.005725, -0.003751, -0.030026, 0.208309, 0.961533, -0.197496, 0.078885, -0.026884,
            0.006285, -0.000720 } },
        { 255,
          { 0.000076, -0.001957, 0.010135, -0.029448, 0.058429, -0.084721, 1.100014, -0.091190, 0.060185, -0.029776,
            0.010113, -0.001925 } },
    };
    const auto& k = NordSynth::interpolationKernel();
    // The expected taps carry six decimals, so rounding alone can put them off by 5e-7; the 1.5e-6
    // tolerance leaves room for that and for float storage.
    for (const auto& r : rows)
        for (int t = 0; t < 12; ++t)
            EXPECT_NEAR(k.taps[r.row][t], r.taps[t], 1.5e-6) << "row " << r.row << " tap " << t;
    // A row's sum is the gain it gives a constant input. Row 128, for example, sums to 2 x 0.50001
    // = 1.00002.
    for (int r = 0; r < 256; ++r)
    {
        double sum = 0.0;
        for (float v : k.taps[r])
            sum += v;
        EXPECT_NEAR(sum, 1.0, 1.5e-3) << r; // the rows' sums spread about their mean
        // Row 128 + r must be row 128 - r read backwards: r = 64 pairs row 192 with row 64. r
        // stops at 127 because row 0 would need a row 256 as its partner.
        if (r > 0 && r < 128)
        {
            for (int t = 0; t < 12; ++t)
                EXPECT_NEAR(k.taps[128 + r][t], k.taps[128 - r][11 - t], 1e-6);
        }
    }
}

// Telling rows of the stage-keyboard wave kernel (Q31 / 2^31).
TEST(NordOscTables, WaveKernelRows)
{
    const struct
    {
        int row;
        double taps[8];
    } rows[] = {
        { 0, { -0.015543, -0.06525, 0.396544, 0.899997, 0.399442, -0.064835, -0.015808, 0 } },
        { 128, { -0.003164, -0.074365, 0.220589, 0.859175, 0.584613, -0.01634, -0.036549, 0.000779 } },
        { 256, { 0.00108, -0.059597, 0.078164, 0.745911, 0.748142, 0.080048, -0.05993, 0.001061 } },
        { 384, { 0.000761, -0.036182, -0.017454, 0.581804, 0.86041, 0.223131, -0.074448, -0.003289 } },
        { 511, { 0, -0.015675, -0.065044, 0.397993, 0.9, 0.397993, -0.065044, -0.015675 } },
    };
    // The kernel is one flat array of eight taps a row, so row r starts at entry 8 * r.
    const int32_t* k = NordSynth::waveKernel();
    for (const auto& r : rows)
        for (int t = 0; t < 8; ++t)
            EXPECT_NEAR(k[r.row * 8 + t] / 2147483648.0, r.taps[t], 1e-6) << "row " << r.row << " tap " << t;
    // The mirror here is about row 255: row 0 pairs with row 510, and row 511 has no partner,
    // which leaves it to the stored values above. The entries are integers, so the match must be
    // exact.
    for (int r = 0; r < 510; ++r)
        for (int t = 0; t < 8; ++t)
            ASSERT_EQ(k[(510 - r) * 8 + t], k[r * 8 + 7 - t]) << r;
    // A constant full-scale cycle reads as about 3.07.
    std::vector<int16_t> flat(64 + 7, 32767);
    // The taps of row 0 sum to about 1.5345, and the expected reading is twice that. As all
    // samples are equal and the listed rows have nearly equal sums, the phase word hardly matters.
    // The seven extra samples serve the eight taps when they start on the last sample of the
    // cycle.
    EXPECT_NEAR(NordSynth::waveTapSample(flat.data(), 64, 0x12345678u), 3.07, 0.01);
}

// Slots count downwards in pitch, eight to an octave from a quarter of the rate: 0.25 gives 0,
// 0.125 gives 8, 0.0625 gives 16. Higher notes stay at slot 0, and a shift of -1 acts like halving
// the increment.
TEST(NordOscTables, WaveSlotChoice)
{
    EXPECT_EQ(NordSynth::waveSlotIndex(0.25f, 0), 0);
    EXPECT_EQ(NordSynth::waveSlotIndex(0.125f, 0), 8);
    EXPECT_EQ(NordSynth::waveSlotIndex(0.0625f, 0), 16);
    EXPECT_EQ(NordSynth::waveSlotIndex(0.4f, 0), 0);
    EXPECT_EQ(NordSynth::waveSlotIndex(0.125f, -1), 16);
    EXPECT_EQ(NordSynth::waveSlotIndex(0.05f, 0) - NordSynth::waveSlotIndex(0.1f, 0), 8);
    // Within an octave the three bits below the leading one pick the slot.
    EXPECT_EQ(NordSynth::waveSlotIndex(0.12f, 0), 9);
    // These two values lie either side of a power of two. 0.0626 is just over 2^-4, its three bits
    // are 0 and it gets slot 16; 0.0624 is 1.997 x 2^-5, its bits are 7 and it gets 24 - 7 = 17.
    EXPECT_EQ(NordSynth::waveSlotIndex(0.0626f, 0), 16);
    EXPECT_EQ(NordSynth::waveSlotIndex(0.0624f, 0), 17);
    // Nearly 28 octaves below a quarter of the rate would mean a slot beyond 220, so the result
    // has to stop at 120.
    EXPECT_EQ(NordSynth::waveSlotIndex(1e-9f, 0), 120);
    // Hostile inputs still give a slot in range.
    for (float fi : { 0.0f, -0.3f, 1e30f, NAN, INFINITY })
        for (int shift : { -1000, -40, -1, 0, 1, 40, 1000 })
        {
            const int s = NordSynth::waveSlotIndex(fi, shift);
            EXPECT_GE(s, 0);
            EXPECT_LE(s, 127);
        }
}

TEST(NordOscTables, WavetableBankLevelsAndShape)
{
    // Level 3 keeps 32 partials, whose top lies at 0.32 of the rate for an increment of 0.01; the
    // 64 of level 2 would reach 0.64 and fold back.
    EXPECT_EQ(NordSynth::wavetableLevel(0.01), 3);
    EXPECT_EQ(NordSynth::wavetableLevel(0.0), 0);
    EXPECT_EQ(NordSynth::wavetableLevel(1e-7), 0);
    // Four partials at this increment would reach 0.4504 of the rate, and the choice already moves
    // on to the two partials of level 7. That is the last level, so 0.4 gets it as well.
    EXPECT_EQ(NordSynth::wavetableLevel(0.1126), 7);
    EXPECT_EQ(NordSynth::wavetableLevel(0.4), 7);
    const auto& bank = NordSynth::wavetableBank();
    EXPECT_EQ(&bank, &NordSynth::wavetableBank());
    // 46 tables x 8 levels x 2048 samples.
    ASSERT_EQ(bank.samples.size(), 753664u);
    for (int t = 0; t < 46; ++t)
        for (int level = 0; level < 8; ++level)
        {
            const float* x = bank.table(t, level);
            double peak = 0.0, mean = 0.0;
            for (int k = 0; k < 2048; ++k)
            {
                peak = std::max(peak, (double) std::abs(x[k]));
                mean += x[k];
            }
            // Dropping partials changes a wave's peak, so a peak of 1 at all levels means that
            // each level has a scale of its own.
            EXPECT_NEAR(peak, 1.0, 1e-6) << t << "/" << level;
            EXPECT_NEAR(mean / 2048.0, 0.0, 1e-6) << t << "/" << level;
            // Level l holds partials 1..256 >> l only.
            const int partials = 256 >> level;
            // A whole cycle under a rectangular view: bin j is partial j.
            double above = 0.0, total = 0.0;
            // Takes bins 1 to 16 one by one, then every seventh up to 296. Even level 0, with its
            // 256 partials, still has bins above its limit, from 261 on.
            for (int j = 1; j <= 300; j += (j < 16 ? 1 : 7))
            {
                double c = 0.0, s = 0.0;
                for (int k = 0; k < 2048; ++k)
                {
                    c += x[k] * std::cos(2.0 * 3.14159265358979323846 * j * k / 2048.0);
                    s += x[k] * std::sin(2.0 * 3.14159265358979323846 * j * k / 2048.0);
                }
                const double p = c * c + s * s;
                total += p;
                if (j > partials)
                    above += p;
            }
            // A single partial of amplitude 1 gives a power of 1024 squared, about 1.05e6, so the
            // bound is then near 0.01. The fixed term keeps the bound above zero when the total is
            // tiny.
            EXPECT_LT(above, 1e-8 * total + 1e-6) << t << "/" << level;
        }
}

TEST(NordOscTables, WavetableReads)
{
    const auto& bank = NordSynth::wavetableBank();
    // Phases wrap by whole cycles in both directions, while table numbers outside 0 to 45 take the
    // nearest end.
    EXPECT_EQ(NordSynth::wavetableSample(bank, 6, 1.0, 0.01), NordSynth::wavetableSample(bank, 6, 0.0, 0.01));
    EXPECT_FLOAT_EQ(NordSynth::wavetableSample(bank, 6, -0.25, 0.01), NordSynth::wavetableSample(bank, 6, 0.75, 0.01));
    EXPECT_EQ(NordSynth::wavetableSample(bank, -1, 0.3, 0.01), NordSynth::wavetableSample(bank, 0, 0.3, 0.01));
    EXPECT_EQ(NordSynth::wavetableSample(bank, 46, 0.3, 0.01), NordSynth::wavetableSample(bank, 45, 0.3, 0.01));
    EXPECT_TRUE(std::isfinite(NordSynth::wavetableSample(bank, 3, NAN, NAN)));
    // 1e300 is beyond the range of the integer types, so the phase has to be wrapped before it can
    // become an index.
    EXPECT_TRUE(std::isfinite(NordSynth::wavetableSample(bank, 3, 1e300, 0.01)));
    // "Second" is partials 1 and 2 at 1 : 0.8, so its level-0 table is that sum, normalised.
    const float* x = bank.table(26, 0);
    // The table is scaled to a peak of 1, so the expected sum needs its own peak, taken at the
    // same 2048 points.
    double peak = 0.0;
    for (int k = 0; k < 2048; ++k)
        peak = std::max(peak, std::abs(std::sin(2 * 3.14159265358979323846 * k / 2048)
                                       + 0.8 * std::sin(4 * 3.14159265358979323846 * k / 2048)));
    for (int k = 0; k < 2048; k += 97)
        EXPECT_NEAR(
            x[k],
            (std::sin(2 * 3.14159265358979323846 * k / 2048) + 0.8 * std::sin(4 * 3.14159265358979323846 * k / 2048))
                / peak,
            1e-6);
    // The same phase variable goes into all of these calls, and the last check wants it still at
    // 0.
    double phase = 0.0;
    EXPECT_DOUBLE_EQ(NordSynth::harmonicAmplitude(21, 1, phase), 0.0);
    EXPECT_DOUBLE_EQ(NordSynth::harmonicAmplitude(21, 4, phase), 0.25);
    EXPECT_NEAR(NordSynth::harmonicAmplitude(44, 1, phase), std::sin(0.28 * 3.14159265358979323846), 1e-12);
    EXPECT_DOUBLE_EQ(NordSynth::harmonicAmplitude(99, 3, phase), 0.0); // "Clavinet 3": multiples of 3 silent
    EXPECT_DOUBLE_EQ(phase, 0.0);
}

TEST(NordOscTables, FmOperator)
{
    // One period of -cos in 4096 steps: -1 at the start, 0 after a quarter, 1 at the half. Entry
    // 4096 repeats entry 0, so a read between the last entry and the next needs no wrap.
    const double* T = NordSynth::fmCosineTable();
    EXPECT_DOUBLE_EQ(T[0], -1.0);
    EXPECT_DOUBLE_EQ(T[4096], T[0]);
    EXPECT_NEAR(T[1024], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(T[2048], 1.0);
    NordSynthOscillatorVoice v;
    // Group 0 with index 1 = 0 is a pure carrier: -cos 2πφ3.
    NordSynthFmOperatorContext a { v, NordSynth::fmAlgorithm(0) };
    a.level = 0.7;
    a.ratio = 3.0;
    for (int i = 0; i < 200; ++i)
    {
        // The phase is read before the call, because the call makes its sample from this value and
        // then advances it.
        const double phi3 = v.operatorPhases[2];
        EXPECT_NEAR(NordSynth::nextFmSample(a, 0.0123), -0.7 * std::cos(2 * 3.14159265358979323846 * phi3), 2e-6);
    }
    // Group 3 with both indices 0: -cos 2πφ4.
    v.clear();
    NordSynthFmOperatorContext d { v, NordSynth::fmAlgorithm(3) };
    d.level = 1.0;
    for (int i = 0; i < 200; ++i)
    {
        const double phi4 = v.operatorPhases[3];
        EXPECT_NEAR(NordSynth::nextFmSample(d, 0.0071), -std::cos(2 * 3.14159265358979323846 * phi4), 2e-6);
    }
    // A modulator increment is capped at 0.4995 per sample.
    v.clear();
    // 24 x 0.03 = 0.72 would pass the cap. After the clear the phases start at 0, so one call
    // leaves each phase equal to its increment, and the second operator shows the plain 0.03.
    a.ratio = 24.0;
    NordSynth::nextFmSample(a, 0.03);
    EXPECT_NEAR(v.operatorPhases[0], 0.4995, 1e-12);
    EXPECT_NEAR(v.operatorPhases[1], 0.03, 1e-12);
    // Group numbers are clamped to 0..4, so -4 and 12 give the very objects of the two ends.
    EXPECT_EQ(&NordSynth::fmAlgorithm(-4), &NordSynth::fmAlgorithm(0));
    EXPECT_EQ(&NordSynth::fmAlgorithm(12), &NordSynth::fmAlgorithm(4));
    EXPECT_TRUE(NordSynth::fmAlgorithm(2).chained);
    EXPECT_DOUBLE_EQ(NordSynth::fmAlgorithm(2).secondRatio, 3.0);
}
} // namespace
