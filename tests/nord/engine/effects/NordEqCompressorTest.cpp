#include "EffectUnitRender.h"

#include "nord/engine/effects/NordCompressorUnit.h"
#include "nord/engine/effects/NordEqUnit.h"
#include "nord/engine/effects/detail/NordEqGainTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using nordfxtest::Signal;

double toDb(double linear)
{
    return 20.0 * std::log10(linear);
}

// Gain in dB of the unit for a sine of `hz`, measured after it settled.
template <typename Unit>
double sineGainDb(Unit& unit, double rate, double hz)
{
    tavreltest::Stereo in;
    const auto n = (size_t) (rate * 0.6);
    for (size_t i = 0; i < n; ++i)
        in.left.push_back((float) (0.25 * std::sin(2.0 * tavreltest::kPi * hz * (double) i / rate)));
    in.right = in.left;
    const auto out = nordfxtest::render(unit, in);
    const auto from = (size_t) (rate * 0.4);
    return toDb(tavreltest::rms(out.left, from) / tavreltest::rms(in.left, from));
}

TEST(EqGainTable, CutSideExactBoostRowsExactMonotone)
{
    for (int i = 0; i <= 60; ++i)
        ASSERT_FLOAT_EQ(kNordEqGainTable[i], (float) (std::pow(10.0, ((i - 60) / 4.0) / 20.0) - 1.0)) << i;
    EXPECT_EQ(kNordEqGainTable[60], 0.0f);
    EXPECT_FLOAT_EQ(kNordEqGainTable[64], 0.12004f);
    EXPECT_FLOAT_EQ(kNordEqGainTable[80], 0.76236f);
    EXPECT_FLOAT_EQ(kNordEqGainTable[100], 2.10590f);
    EXPECT_FLOAT_EQ(kNordEqGainTable[120], 4.47370f);
    EXPECT_EQ(kNordEqGainTable[121], 0.0f);
    for (int i = 1; i <= 120; ++i)
        ASSERT_GT(kNordEqGainTable[i], kNordEqGainTable[i - 1]) << i;
    // The boost side is compressed by about 1.6 %: within 2 % of 10^(0.9844 g / 20) - 1.
    for (int i = 61; i <= 120; ++i)
    {
        const double g = (i - 60) / 4.0;
        ASSERT_NEAR(kNordEqGainTable[i], std::pow(10.0, 0.9844 * g / 20.0) - 1.0, 0.002 * (1.0 + g)) << g;
    }
    // Smooth: no step in the slope larger than the curve's own bend.
    for (int i = 62; i <= 120; ++i)
    {
        const double d1 = kNordEqGainTable[i] - kNordEqGainTable[i - 1];
        const double d0 = kNordEqGainTable[i - 1] - kNordEqGainTable[i - 2];
        ASSERT_GT(d1, d0 * 0.99) << i;
        ASSERT_LT(d1, d0 * 1.07) << i;
    }
}

class EqAtRate : public ::testing::TestWithParam<double>
{
};

// All three bands at 0 dB: impulses, sines and noise come out unchanged.
TEST_P(EqAtRate, ZeroDecibelsIsTransparent)
{
    const double rate = GetParam();
    for (float midHz : { 200.0f, 850.0f, 8000.0f })
        for (Signal s : { Signal::impulse, Signal::sine, Signal::noise })
        {
            NordEqUnit eq;
            eq.prepare(rate);
            eq.setParameters(0.0f, 0.0f, 0.0f, midHz);
            const auto in = nordfxtest::makeSignal(s, rate, (size_t) (rate / 4));
            const auto out = nordfxtest::render(eq, in);
            ASSERT_EQ(out.left, in.left) << midHz << " signal " << (int) s;
            ASSERT_EQ(out.right, in.right) << midHz << " signal " << (int) s;
        }
}

struct BandCase
{
    float bass, mid, treble, midHz;
    double probeHz, expectedDb, toleranceDb;
};

// Each band at its own frequency: the gain the table gives (20 log10 of the
// entry + 1), measured on a sine.
TEST_P(EqAtRate, BandsReachTheirGainsAtTheirFrequencies)
{
    const double rate = GetParam();
    const BandCase cases[] = {
        { 12.0f, 0.0f, 0.0f, 1000.0f, 20.0, toDb(1.0 + kNordEqGainTable[108]), 0.6 },
        { -15.0f, 0.0f, 0.0f, 1000.0f, 20.0, -15.0, 0.6 },
        { 0.0f, 12.0f, 0.0f, 1000.0f, 1000.0, toDb(1.0 + kNordEqGainTable[108]), 0.6 },
        { 0.0f, -12.0f, 0.0f, 1000.0f, 1000.0, -12.0, 0.6 },
        // Higher up the cut is shallower at the lower host rates (the band's
        // input is the average of two samples): -10.3 dB at 44.1 kHz.
        { 0.0f, -12.0f, 0.0f, 2500.0f, 2500.0, -11.2, 1.0 },
        { 0.0f, 0.0f, 12.0f, 1000.0f, 16000.0, toDb(1.0 + kNordEqGainTable[108]), 1.5 },
        { 0.0f, 0.0f, -12.0f, 1000.0f, 16000.0, -12.0, 1.5 },
        // Far from the band nothing changes much.
        { 0.0f, 12.0f, 0.0f, 1000.0f, 100.0, 0.0, 1.0 },
        { 12.0f, 0.0f, 0.0f, 1000.0f, 5000.0, 0.0, 0.3 },
    };
    for (const auto& c : cases)
    {
        NordEqUnit eq;
        eq.prepare(rate);
        eq.setParameters(c.bass, c.mid, c.treble, c.midHz);
        eq.reset();
        EXPECT_NEAR(sineGainDb(eq, rate, c.probeHz), c.expectedDb, c.toleranceDb)
            << "bass " << c.bass << " mid " << c.mid << " treble " << c.treble << " at " << c.probeHz << " Hz";
    }
}

TEST_P(EqAtRate, RobustAtExtremeSettings)
{
    const double rate = GetParam();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [b, m, t, hz] : { std::tuple { 15.0f, 15.0f, 15.0f, 8000.0f }, std::tuple { -15.0f, -15.0f, -15.0f, 200.0f },
                                std::tuple { nan, nan, nan, nan }, std::tuple { 1e9f, -1e9f, 1e9f, 1e9f } })
    {
        NordEqUnit eq;
        eq.prepare(rate);
        eq.setParameters(b, m, t, hz);
        nordfxtest::expectUnitRobust(eq);
        // It still plays afterwards.
        EXPECT_GT(std::abs(sineGainDb(eq, rate, 1000.0)), -40.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, EqAtRate, ::testing::ValuesIn(nordfxtest::kRates));

TEST(Eq, UnchangedValuesDoNotRestartTheGlide)
{
    NordEqUnit eq;
    eq.prepare(48000.0);
    eq.setParameters(6.0f, -3.0f, 2.0f, 850.0f);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 48000 && !eq.settled; ++i)
        eq.process(l, r);
    ASSERT_TRUE(eq.settled);
    eq.setParameters(6.0f, -3.0f, 2.0f, 850.0f);
    EXPECT_TRUE(eq.settled);
    eq.setParameters(6.0f, -3.0f, 2.5f, 850.0f);
    EXPECT_FALSE(eq.settled);
}

TEST(Eq, BassCutMovesTheShelfCorner)
{
    NordEqUnit eq;
    eq.prepare(48000.0);
    eq.setParameters(-15.0f, 0.0f, 0.0f, 1000.0f);
    EXPECT_NEAR(eq.bassGain, -0.82217f, 1e-5f);
    const double d = std::tan(tavreltest::kPi * 100.0 / 48000.0) / (1.0 - 0.822172);
    EXPECT_NEAR(eq.bassCoefficient, 2.0 * d / (d + 1.0), 1e-6);
}

TEST(Eq, BelowAbout8889HzTheTrebleCornerIsCappedAt045OfTheRate)
{
    NordEqUnit eq;
    eq.prepare(8000.0);
    eq.setParameters(0.0f, 0.0f, 3.0f, 7000.0f);
    const double e = std::tan(3600.0 * tavreltest::kPi / 8000.0);
    EXPECT_NEAR(eq.trebleCoefficient, (e - 1.0) / (e + 1.0), 1e-6);
    const double h = std::tan(3600.0 * tavreltest::kPi / 8000.0);
    EXPECT_NEAR(eq.midFrequencyCoefficient, 2.0 * h / std::sqrt(h * 1.4142 + 1.0 + h * h), 1e-6);
}

class CompressorAtRate : public ::testing::TestWithParam<double>
{
};

// No reduction: the output is the input delayed by exactly controlDecimation.
TEST_P(CompressorAtRate, AmountZeroDelaysByTheControlDecimation)
{
    const double rate = GetParam();
    for (Signal s : { Signal::impulse, Signal::sine, Signal::noise })
    {
        NordCompressorUnit comp;
        comp.setParameters(0.0f, false);
        comp.prepare(rate);
        const auto in = nordfxtest::makeSignal(s, rate, (size_t) (rate / 4));
        tavreltest::Stereo out = in;
        for (size_t i = 0; i < out.left.size(); ++i)
            comp.pushFrame(out.left[i], out.right[i]);
        const auto delay = (size_t) comp.controlDecimation;
        EXPECT_EQ(delay, rate < 90000.0 ? 2u : (rate < 150000.0 ? 4u : 9u));
        for (size_t i = 0; i < delay; ++i)
            ASSERT_EQ(out.left[i], 0.0f);
        for (size_t i = delay; i < out.left.size(); ++i)
        {
            ASSERT_EQ(out.left[i], in.left[i - delay]) << i << " signal " << (int) s;
            ASSERT_EQ(out.right[i], in.right[i - delay]) << i;
        }
    }
}

// 4:1 above the threshold on the unit's level scale: sines at levels -12
// and -4 (amplitudes 1/4 and 2/3; threshold -36) are 24 and 32 over, reduced
// by 18 and 24 units: exactly one octave more reduction for the louder one.
TEST_P(CompressorAtRate, FullAmountCompressesFourToOne)
{
    const double rate = GetParam();
    double outDb[2];
    int k = 0;
    for (double amplitude : { 0.25, 2.0 / 3.0 })
    {
        NordCompressorUnit comp;
        comp.setParameters(127.0f, false);
        comp.prepare(rate);
        tavreltest::Stereo s;
        for (size_t i = 0; i < (size_t) rate; ++i)
            s.left.push_back((float) (amplitude * std::sin(2.0 * tavreltest::kPi * 500.0 * (double) i / rate)));
        s.right = s.left;
        for (size_t i = 0; i < s.left.size(); ++i)
            comp.pushFrame(s.left[i], s.right[i]);
        outDb[k++] = toDb(tavreltest::rms(s.left, (size_t) (rate * 0.7)));
    }
    EXPECT_NEAR(outDb[1] - outDb[0], toDb((2.0 / 3.0) / 0.25) - toDb(2.0), 0.25);
}

// Below the threshold nothing is reduced and the make-up gain alone lifts the
// signal: 1 + 5.72 a^2 for amount a x 127 (6.72, +16.5 dB, at full amount).
// A sine at -46 units stays under the lowest threshold (-36).
TEST_P(CompressorAtRate, MakeUpGainBelowTheThresholdIsOnePlus5Point72ASquared)
{
    const double rate = GetParam();
    for (float amount : { 0.0f, 32.0f, 64.0f, 100.0f, 127.0f })
    {
        NordCompressorUnit comp;
        comp.setParameters(amount, false);
        comp.prepare(rate);
        tavreltest::Stereo s;
        for (size_t i = 0; i < (size_t) (rate * 0.5); ++i)
            s.left.push_back((float) (0.005 * std::sin(2.0 * tavreltest::kPi * 500.0 * (double) i / rate)));
        s.right = s.left;
        const auto in = s;
        for (size_t i = 0; i < s.left.size(); ++i)
            comp.pushFrame(s.left[i], s.right[i]);
        const double a = amount / 127.0;
        const auto from = (size_t) (rate * 0.1);
        EXPECT_NEAR(tavreltest::rms(s.left, from) / tavreltest::rms(in.left, from), 1.0 + 5.72 * a * a, 0.01)
            << "amount " << amount;
    }
}

TEST_P(CompressorAtRate, RobustAtExtremeSettings)
{
    const double rate = GetParam();
    for (auto [amount, fast] : { std::pair { 0.0f, false }, std::pair { 127.0f, true },
                                 std::pair { std::numeric_limits<float>::quiet_NaN(), false } })
    {
        NordCompressorUnit comp;
        comp.setParameters(amount, fast);
        comp.prepare(rate);
        struct Pushed
        {
            NordCompressorUnit& c;
            void process(float& l, float& r) { c.pushFrame(l, r); }
        } unit { comp };
        nordfxtest::expectUnitRobust(unit);
        EXPECT_TRUE(std::isfinite(comp.peakEnvelope) && std::isfinite(comp.excess) && std::isfinite(comp.limiterExcess));
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, CompressorAtRate, ::testing::ValuesIn(nordfxtest::kRates));

TEST(Compressor, LevelAndGainByBits)
{
    EXPECT_EQ(NordCompressorUnit::level(1.0f), 0.0f);
    EXPECT_EQ(NordCompressorUnit::level(0.5f), -6.0f);
    EXPECT_EQ(NordCompressorUnit::level(1.5f), 3.0f);
    EXPECT_EQ(NordCompressorUnit::level(4.0f), 12.0f);
    EXPECT_NEAR(NordCompressorUnit::level(1e-40f), 6.0 * std::log2(1e-40), 6.0); // denormal path
    EXPECT_EQ(NordCompressorUnit::reductionGain(0.0f), 1.0f);
    EXPECT_EQ(NordCompressorUnit::reductionGain(6.0f), 0.5f);
    EXPECT_EQ(NordCompressorUnit::reductionGain(12.0f), 0.25f);
    EXPECT_EQ(NordCompressorUnit::reductionGain(3.0f), 0.75f); // linear inside the octave
    EXPECT_NEAR(NordCompressorUnit::reductionGain(96.0f), std::ldexp(1.0, -16), 1e-9);
}

// A single sample above full scale is caught completely in its own block
// (limiter attack 1), and silence afterwards leaves only the make-up.
TEST(Compressor, OneSampleOverFullScaleIsCaughtInItsBlock)
{
    NordCompressorUnit comp;
    comp.prepare(48000.0);
    std::vector<float> out;
    for (int i = 0; i < 200; ++i)
    {
        float l = (i == 100) ? 1.5f : 0.0f, r = 0.0f;
        comp.pushFrame(l, r);
        out.push_back(l);
    }
    EXPECT_EQ(out[102], 1.5f * 0.75f); // L(1.5) = 3 units, gain 0.75
    EXPECT_EQ(comp.limiterExcess < 3.0f, true);
    EXPECT_GT(comp.limiterExcess, 0.0f);
    EXPECT_EQ(comp.makeup, 1.0f);
}
} // namespace
