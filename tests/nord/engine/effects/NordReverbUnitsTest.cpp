// The two reverb kinds: the first kind's given voicings and its pre-delay, the
// second kind's designed voicing table (given rows exact, geometry inside its
// memories, every row decaying, rows normalised), idle after silence, tone
// changes without a click, renders at four rates, robustness and no allocation.
#include "EffectUnitRender.h"

#include "nord/engine/effects/NordCompactSample.h"
#include "nord/engine/effects/NordReverb2Unit.h"
#include "nord/engine/effects/NordReverbUnit.h"
#include "nord/engine/effects/detail/NordQuarterBandLowPass.h"

#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using nordfxtest::Signal;

int rowOf(int size, int tone, int form)
{
    return (size * 3 + tone) * 2 + form;
}

// Cumulative tap addresses of one channel of a row.
std::vector<int> tapAddresses(const std::int32_t (&steps)[16])
{
    std::vector<int> a;
    int sum = 0;
    for (int s : steps)
        a.push_back(sum += s);
    return a;
}

// Energy of the network's answer to an impulse in both channels over
// [from, to) network runs, output gain included.
std::vector<double> networkEnergies(NordReverb2Unit& u, int runs, int window)
{
    std::vector<double> e((size_t) (runs / window), 0.0);
    for (int r = 0; r < runs; ++r)
    {
        float in[2][2] = { { r == 0 ? 1.0f : 0.0f, r == 0 ? 1.0f : 0.0f }, { 0.0f, 0.0f } };
        float out[2][2];
        u.runNetwork(in, out);
        for (auto& pair : out)
            for (float v : pair)
                e[(size_t) (r / window)] += (double) v * v;
    }
    return e;
}

std::unique_ptr<NordReverb2Unit> makeReverb2(double rate, int size, int tone, int form)
{
    auto u = std::make_unique<NordReverb2Unit>();
    u->prepare(rate);
    u->setType(size, tone, form);
    return u;
}

// The first kind's six parameter rows as the voicing gives them: the delays,
// the lattice and the two feedback gains set the decay, so a changed gain
// (line 2's 0.75, say) changes the sound.
TEST(ReverbTable, FirstKindRowsAreTheGivenVoicings)
{
    const NordReverbRow type0 { 22, 2658, 4068, 0.321409f, -0.949008f, 0.244094f, 0.75f, 0.740157f, 0.330709f, 0.866142f,
                                { 0.971465f, -1.94293f, 0.971465f, 1.942517f, -0.943343f },
                                { 0.304288f, -0.250695f, 0.089528f, 1.398231f, -0.541352f },
                                {} };
    const NordReverbRow type1 { 22, 2658, 4068, 0.632463f, -1.336187f, 0.629921f, 0.826772f, 0.740157f, 0.330709f, 0.708661f,
                                { 0.969895f, -1.93979f, 0.969895f, 1.93933f, -0.94025f },
                                { 1.014925f, -1.657523f, 0.701017f, 1.630223f, -0.688643f },
                                {} };
    const float tone[6][5] = { { 1.015357f, -1.763674f, 0.779564f, 1.734875f, -0.766123f },
                               { 0.503809f, -0.848282f, 0.366435f, 1.779723f, -0.801686f },
                               { 1.984878f, -3.532532f, 1.591248f, 1.683736f, -0.727329f },
                               { 0.683202f, -1.166954f, 0.509366f, 1.761217f, -0.786832f },
                               { 0.40714f, -0.678114f, 0.290687f, 1.791833f, -0.811545f },
                               { 1.925353f, -3.423158f, 1.540747f, 1.686254f, -0.729197f } };
    for (int row = 0; row < NordReverbUnit::kRows; ++row)
    {
        const auto& want = row < 3 ? type0 : type1;
        const auto& got = NordReverbUnit::kRowTable[row];
        EXPECT_EQ(got.latticeStages, want.latticeStages) << row;
        EXPECT_EQ(got.line1Distance, want.line1Distance) << row;
        EXPECT_EQ(got.line2Distance, want.line2Distance) << row;
        EXPECT_EQ(got.latticeW, want.latticeW) << row;
        EXPECT_EQ(got.latticeX, want.latticeX) << row;
        EXPECT_EQ(got.line1Feedback, row == 5 ? 0.700787f : want.line1Feedback) << row;
        EXPECT_EQ(got.line2Feedback, want.line2Feedback) << row;
        EXPECT_EQ(got.toneC, want.toneC) << row;
        EXPECT_EQ(got.toneS, want.toneS) << row;
        EXPECT_EQ(got.toneM, want.toneM) << row;
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(got.inputFilter1[i], want.inputFilter1[i]) << row << " B1 " << i;
            EXPECT_EQ(got.inputFilter2[i], want.inputFilter2[i]) << row << " B2 " << i;
            EXPECT_EQ(got.toneFilter[i], tone[row][i]) << row << " B3 " << i;
        }
    }
}

// The rows the voicing table must keep as given.
TEST(Reverb2Table, GivenRowsAreExact)
{
    const NordReverb2Row& booth = kNordReverb2Rows[0];
    const float boothGains[10] = { 0.21f, -0.035f, 0.035f, -0.035f, 0.62f, 0.17579f, 0.62f, -0.48f, 0.12578f, 0.7f };
    const std::int32_t boothDiffusers[8] = { -64, 144, -86, 242, -162, 384, -228, 224 };
    const std::int32_t boothLeft[16] = { 262,  13330, -13134, -194,  194,   798,    668,    -668,
                                         668,  8870,  -9780,  10616, -9828, 10744,  -9966,  10760 };
    const std::int32_t boothRight[16] = { 262, 13416, -13200, -214,  214,   734,    712,    -712,
                                          712, 8796,  -9640,  10700, -9960, 10524,  -9788,  10728 };
    EXPECT_EQ(std::memcmp(booth.gains, boothGains, sizeof boothGains), 0);
    EXPECT_EQ(booth.loopAllpassLength, 62);
    EXPECT_EQ(std::memcmp(booth.diffuserLengths, boothDiffusers, sizeof boothDiffusers), 0);
    EXPECT_EQ(std::memcmp(booth.leftSteps, boothLeft, sizeof boothLeft), 0);
    EXPECT_EQ(std::memcmp(booth.rightSteps, boothRight, sizeof boothRight), 0);
    EXPECT_EQ(booth.outputGain, 2.385f);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(std::abs(booth.outputWeights[k]), 0.33542f);
    EXPECT_EQ(booth.modulationIncrement, 98957);
    EXPECT_EQ(booth.modulationDepth, 34.722f);
    EXPECT_EQ(booth.closing, 0);

    const NordReverb2Row& cathedral = kNordReverb2Rows[24];
    const float cathedralGains[10] = { 0.35f, -0.63f, 0.63f, -0.63f, 0.62f, 0.86884f, 0.62f, -0.48f, 0.46606f, 0.5f };
    EXPECT_EQ(std::memcmp(cathedral.gains, cathedralGains, sizeof cathedralGains), 0);
    EXPECT_EQ(cathedral.loopAllpassLength, 140);
    EXPECT_EQ(cathedral.leftSteps[0], 1788);
    EXPECT_EQ(cathedral.leftSteps[1], 17112);
    EXPECT_EQ(cathedral.leftSteps[2], -16676);
    EXPECT_EQ(cathedral.outputGain, 0.37549f);
    EXPECT_EQ(cathedral.modulationIncrement, 98957);
    EXPECT_EQ(cathedral.modulationDepth, 34.722f);
    // Only CATHEDRAL's second form (CHORALE) modulates faster and deeper.
    for (int r = 0; r < kNordReverb2RowCount; ++r)
    {
        const bool chorale = r >= rowOf(4, 0, 0) && (r & 1) == 1;
        EXPECT_EQ(kNordReverb2Rows[r].modulationIncrement, chorale ? 197914 : 98957) << r;
        EXPECT_EQ(kNordReverb2Rows[r].modulationDepth, chorale ? 138.89f : 34.722f) << r;
    }
    // 98957 per run is half a hertz at 21701.171875 runs a second.
    EXPECT_NEAR(98957.0 * NordEffectUnitBase::kControlRate / 4294967296.0, 0.5, 1e-4);
}

// Every row fits its memories and keeps the network's structure: allpasses
// and delays of at least two frames, the modulated tail read inside the line,
// the float line large enough, gains that cannot make the loop grow.
TEST(Reverb2Table, EveryRowFitsAndCannotGrow)
{
    for (int r = 0; r < kNordReverb2RowCount; ++r)
    {
        const NordReverb2Row& row = kNordReverb2Rows[r];
        for (const auto* steps : { &row.leftSteps, &row.rightSteps })
        {
            const auto a = tapAddresses(*steps);
            EXPECT_GE(a[0], 2) << r;
            EXPECT_EQ(a[3], a[0] + 2) << r;
            EXPECT_EQ(a[4], a[2]) << r;
            EXPECT_GE(a[2] - a[3], 2) << r;
            EXPECT_GT(a[5], a[4]) << r;
            EXPECT_EQ(a[7], a[5]) << r;
            EXPECT_EQ(a[8], a[6]) << r;
            EXPECT_GE(a[6] - a[5], 2) << r;
            EXPECT_GT(a[15], a[8]) << r;
            for (int k = 9; k < 15; ++k)
            {
                EXPECT_GT(a[k], a[4]) << r << " tap " << k;
                EXPECT_LT(a[k], a[15]) << r << " tap " << k;
            }
            EXPECT_LE((float) a[15] + row.modulationDepth + 2.0f, (float) a[1]) << r;
            EXPECT_LT(a[1], NordReverb2Unit::kMemoryLength) << r;
        }
        int line = 0;
        for (int v : row.diffuserLengths)
        {
            EXPECT_GE(std::abs(v), 2) << r;
            line += std::abs(v) + 1;
        }
        line += 2 * (row.loopAllpassLength + 1);
        EXPECT_LE(line, NordReverb2Unit::kLineLength) << r;
        for (int k : { 1, 2, 3, 4, 6, 7, 9 })
            EXPECT_LT(std::abs(row.gains[k]), 1.0f) << r << " allpass gain " << k;
        EXPECT_GT(row.gains[5], 0.0f) << r;
        EXPECT_LE(row.gains[5], 0.9f) << r;
        EXPECT_GE(row.gains[8], 0.0f) << r;
        EXPECT_LT(row.gains[8], 1.0f) << r;
        float weights = 0.0f;
        for (float w : row.outputWeights)
            weights += w;
        EXPECT_EQ(weights, 0.0f) << r;
    }
}

// Every row's impulse response decays, and a larger room rings longer.
TEST(Reverb2Table, EveryRowDecays)
{
    constexpr int kWindow = 10850; // half a second of network runs
    double previousRatio = 0.0;
    for (int r = 0; r < kNordReverb2RowCount; ++r)
    {
        auto u = makeReverb2(48000.0, r / 6, (r / 2) % 3, r & 1);
        const auto e = networkEnergies(*u, kWindow * 8, kWindow);
        ASSERT_GT(e[0], 0.0) << r;
        // Falling from window to window until it is exactly silent.
        for (size_t w = 2; w < e.size(); ++w)
        {
            if (e[w - 1] > 0.0)
                EXPECT_LT(e[w], e[w - 1]) << r << " window " << w;
            else
                EXPECT_EQ(e[w], 0.0) << r << " window " << w;
        }
        EXPECT_LE(e[7], 0.5 * e[1]) << r;
        if (r % 6 == 0)
        {
            // Neutral first form: the decay from the first to the second
            // half second slows with the size.
            const double ratio = e[1] / e[0];
            if (r > 0)
            {
                EXPECT_GT(ratio, previousRatio) << r;
            }
            previousRatio = ratio;
        }
    }
}

// Normalised: the first half second of each row's wet energy follows one
// geometric line from the given BOOTH row to the given CATHEDRAL row.
TEST(Reverb2Table, RowsAreNormalised)
{
    constexpr int kWindow = 10850;
    std::vector<double> energy;
    for (int r = 0; r < kNordReverb2RowCount; ++r)
    {
        auto u = makeReverb2(48000.0, r / 6, (r / 2) % 3, r & 1);
        energy.push_back(networkEnergies(*u, kWindow, kWindow)[0]);
    }
    for (int r = 0; r < kNordReverb2RowCount; ++r)
    {
        const double t = (r / 6) / 4.0;
        const double target = std::pow(energy[0], 1.0 - t) * std::pow(energy[24], t);
        EXPECT_NEAR(10.0 * std::log10(energy[(size_t) r] / target), 0.0, 0.3) << r;
    }
    // From BOOTH to CATHEDRAL the early energy falls (a longer tail carries the rest).
    EXPECT_LT(energy[24], energy[0]);
}

class ReverbAtRate : public ::testing::TestWithParam<double>
{
};

// Both kinds at each rate: impulses, sines and noise give a bounded wet tail
// that goes on after the send stops and decays; the second kind ends in
// exact zeros and idles.
TEST_P(ReverbAtRate, RendersDecayAndEnd)
{
    const double rate = GetParam();
    const auto n = (size_t) (rate * 1.5);
    for (Signal s : { Signal::impulse, Signal::sine, Signal::noise })
    {
        auto in = nordfxtest::makeSignal(s, rate, n);
        // The first kind hears the mono sum: the sine goes to both sides alike.
        if (s == Signal::sine)
            in.right = in.left;
        const auto stop = (size_t) (rate * 0.2);
        for (size_t i = stop; i < n; ++i)
            in.left[i] = in.right[i] = 0.0f;
        for (int kind = 0; kind < 4; ++kind)
        {
            SCOPED_TRACE(testing::Message() << "signal " << (int) s << " kind " << kind);
            tavreltest::Stereo out;
            if (kind < 2)
            {
                auto u = std::make_unique<NordReverbUnit>();
                u->prepare(rate);
                u->setVariation(kind * 3);
                out = nordfxtest::render(*u, in);
            }
            else
            {
                auto u = makeReverb2(rate, kind == 2 ? 0 : 4, 0, 0);
                out = nordfxtest::render(*u, in);
            }
            const float during = nordfxtest::peakAbs(out.left, 0, stop);
            const float after = nordfxtest::peakAbs(out.left, stop + (size_t) (rate * 0.1), stop + (size_t) (rate * 0.3));
            const float late = nordfxtest::peakAbs(out.left, n - (size_t) (rate * 0.2), n);
            EXPECT_GT(std::max(during, after), 2e-4f);
            EXPECT_GT(after, 1e-5f); // the tail goes on after the send stops
            EXPECT_LT(late, std::max(during, after));
            EXPECT_LT(std::max(during, after), 4.0f);
            if (kind >= 2)
            {
                EXPECT_NE(out.left, out.right); // the second kind is stereo
            }
        }
    }
}

TEST_P(ReverbAtRate, SecondKindEndsInExactZerosAndIdles)
{
    const double rate = GetParam();
    for (int size : { 0, 4 })
    {
        auto u = makeReverb2(rate, size, 2, 1);
        auto in = nordfxtest::makeSignal(Signal::noise, rate, (size_t) (rate * 0.3));
        nordfxtest::render(*u, in);
        EXPECT_FALSE(u->idle);
        // Silence until idle: the tail must end (at most 60 s of sound).
        int blocks = 0;
        float l = 0.0f, r = 0.0f;
        while (!u->idle && blocks < (int) (rate * 60.0) / 128)
        {
            for (int i = 0; i < 128; ++i)
            {
                l = r = 0.0f;
                u->process(l, r);
            }
            ++blocks;
        }
        ASSERT_TRUE(u->idle) << size;
        // Idle: exact zeros, nothing left in the wrapper either.
        for (int i = 0; i < 4096; ++i)
        {
            l = r = 0.0f;
            u->process(l, r);
            ASSERT_EQ(l, 0.0f);
            ASSERT_EQ(r, 0.0f);
        }
        // The first non-zero sample wakes it.
        l = r = 0.5f;
        u->process(l, r);
        for (int i = 0; i < 64; ++i)
        {
            l = r = 0.0f;
            u->process(l, r);
        }
        EXPECT_FALSE(u->idle);
    }
}

// Without flushing subnormals (as the tests run) the first kind's tail still
// ends in exact zeros.
TEST_P(ReverbAtRate, FirstKindTailEndsInExactZeros)
{
    const double rate = GetParam();
    for (int row : { 0, 5 })
    {
        auto u = std::make_unique<NordReverbUnit>();
        u->prepare(rate);
        u->setVariation(row);
        auto in = nordfxtest::makeSignal(Signal::noise, rate, (size_t) (rate * 0.3));
        nordfxtest::render(*u, in);
        // After at most 60 s of silence the output is exact zeros.
        int zeroRun = 0;
        for (long i = 0; i < (long) (rate * 60.0) && zeroRun < 4096; ++i)
        {
            float l = 0.0f, r = 0.0f;
            u->process(l, r);
            zeroRun = (l == 0.0f && r == 0.0f) ? zeroRun + 1 : 0;
        }
        EXPECT_EQ(zeroRun, 4096) << row;
    }
}

TEST_P(ReverbAtRate, RobustAtEveryType)
{
    const double rate = GetParam();
    for (int row : { 0, 2, 5 })
    {
        auto u = std::make_unique<NordReverbUnit>();
        u->prepare(rate);
        u->setVariation(row);
        nordfxtest::expectUnitRobust(*u);
    }
    for (int r : { 0, 13, 29 })
    {
        auto u = makeReverb2(rate, r / 6, (r / 2) % 3, r & 1);
        nordfxtest::expectUnitRobust(*u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ReverbAtRate, ::testing::ValuesIn(nordfxtest::kRates));

// At the inner rate the wrapper is bypassed; the first kind's sound comes
// after its first line's read distance: 2658 network samples at half the
// inner rate (5316 inner samples, 61.2 ms), plus the lattice's lane chain,
// the tone filter and the block of latency (at most seven blocks of four).
TEST(Reverb, FirstKindPreDelayIsTheFirstLine)
{
    auto u = std::make_unique<NordReverbUnit>();
    u->prepare(NordEffectUnitBase::kReferenceRate);
    EXPECT_TRUE(u->converter.bypass);
    int first = -1;
    for (int i = 0; i < 8000 && first < 0; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        u->process(l, r);
        if (l != 0.0f || r != 0.0f)
            first = i;
    }
    EXPECT_GE(first, 5316);
    EXPECT_LE(first, 5316 + 28);
}

// The resampler's section is a unity-gain low-pass: the first kind passes a
// constant send through its decimation with gain 1.
TEST(Reverb, ResamplerSectionsHaveUnityGainAtDc)
{
    const float dc = (nordquarterband::kB0 + nordquarterband::kB1 + nordquarterband::kB2)
                     / (1.0f - nordquarterband::kA2);
    EXPECT_NEAR(dc, 1.0f, 1e-6f);
    // The given coefficients place it at a quarter of the inner rate: zero at
    // the Nyquist frequency, -3 dB at fs/4.
    const double b = nordquarterband::kB0 - nordquarterband::kB1 + nordquarterband::kB2;
    EXPECT_NEAR(b, 0.0, 1e-6);
    const std::complex<double> z(0.0, 1.0); // e^{j pi/2}
    const auto h = ((double) nordquarterband::kB0 + (double) nordquarterband::kB1 / z
                    + (double) nordquarterband::kB2 / (z * z))
                   / (1.0 - (double) nordquarterband::kA2 / (z * z));
    EXPECT_NEAR(20.0 * std::log10(std::abs(h)), -3.01, 0.01);
}

// A tone change keeps the sound going: the first kind swaps only its row
// pointer; the second kind keeps its memory.
TEST(Reverb, ToneChangesKeepTheTail)
{
    const auto in = nordfxtest::makeSignal(Signal::noise, 48000.0, 24000);
    {
        auto u = std::make_unique<NordReverbUnit>();
        u->prepare(48000.0);
        u->setVariation(3);
        nordfxtest::render(*u, in);
        std::vector<float> line(u->line1, u->line1 + NordReverbUnit::kLineLength);
        u->setVariation(5);
        EXPECT_EQ(u->parameters, &NordReverbUnit::kRowTable[5]);
        EXPECT_EQ(std::vector<float>(u->line1, u->line1 + NordReverbUnit::kLineLength), line);
        EXPECT_EQ(u->kRowTable[5].line1Feedback, 0.700787f);
        EXPECT_EQ(u->kRowTable[4].line1Feedback, 0.629921f);
        u->setVariation(-3);
        EXPECT_EQ(u->parameters, &NordReverbUnit::kRowTable[0]);
    }
    {
        auto u = makeReverb2(48000.0, 2, 0, 0);
        nordfxtest::render(*u, in);
        std::vector<std::uint16_t> memory(&u->memory[0][0], &u->memory[0][0] + 2 * NordReverb2Unit::kMemoryLength);
        u->setType(2, 1, 0);
        EXPECT_EQ(std::vector<std::uint16_t>(&u->memory[0][0], &u->memory[0][0] + 2 * NordReverb2Unit::kMemoryLength),
                  memory);
        EXPECT_EQ(u->variation, 1);
        // The tail plays on after the change.
        auto silence = nordfxtest::constantSignal(0.0f, 4800);
        const auto out = nordfxtest::render(*u, silence);
        EXPECT_GT(nordfxtest::peakAbs(out.left), 1e-3f);
        // Clamped; unchanged settings do nothing.
        u->setType(9, -1, 5);
        EXPECT_EQ(u->size, 4);
        EXPECT_EQ(u->variation, 0);
        EXPECT_EQ(u->form, 1);
    }
}

TEST(Reverb, PrepareSelectsTheHallAndIdles)
{
    auto u = std::make_unique<NordReverb2Unit>();
    u->prepare(10.0); // below 1000 Hz: 48000
    EXPECT_EQ(u->size, 3);
    EXPECT_EQ(u->variation, 0);
    EXPECT_EQ(u->form, 0);
    EXPECT_TRUE(u->idle);
    EXPECT_NEAR(u->converter.ratio, 48000.0 / NordEffectUnitBase::kReferenceRate, 1e-12);
}

TEST(ReverbAllocations, ProcessingAndSettingAllocateNothing)
{
    auto first = std::make_unique<NordReverbUnit>();
    auto second = std::make_unique<NordReverb2Unit>();
    first->prepare(48000.0);
    second->prepare(48000.0);
    tavreltest::AllocationProbe probe;
    for (int block = 0; block < 16; ++block)
    {
        first->setVariation(block % 6);
        second->setType(block % 5, block % 3, block % 2);
        for (int i = 0; i < 128; ++i)
        {
            float l = 0.3f * (float) (i % 7), r = -0.2f;
            first->process(l, r);
            second->process(l, r);
        }
    }
    first->reset();
    second->reset();
    EXPECT_EQ(probe.count(), 0);
}
} // namespace
