/*
 * Tests the phasers from the sweep table up to whole renders. The table is checked in hertz,
 * through the inverse of its tangent law. The unit tests then read internal values such as
 * increments, scales and band states directly, after setting parameters before or after prepare,
 * so both orders have to work.
 */
#include "Mod2UnitTable.h"

#include "nord/engine/effects/detail/NordPhaserSweepTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kPhaserReference = NordEffectUnitBase::kReferenceRate;

// An entry holds tan(pi f / fs) at the reference rate, so f = atan(entry) fs / pi. Entry 0,
// 0.000379, gives about 10.5 Hz.
double tableHz(int i)
{
    return std::atan((double) kNordPhaserSweepTable[i]) * kPhaserReference / 3.14159265358979;
}

// The designed sweep keeps the voiced rows exactly, rises strictly on a
// logarithmic grid about 2^(1/12.5) apart and spans 10.5 Hz to 12 kHz.
TEST(PhaserSweepTable, VoicedRowsExactLogarithmicAndRising)
{
    const std::pair<int, float> rows[] = { { 0, 0.000379f },   { 16, 0.000914f }, { 32, 0.002206f }, { 48, 0.005322f },
                                           { 64, 0.012842f },  { 80, 0.030992f }, { 96, 0.074889f }, { 112, 0.182327f },
                                           { 127, 0.436789f }, { 128, 0.46483f } };
    for (const auto& [i, v] : rows)
        EXPECT_EQ(kNordPhaserSweepTable[i], v) << i;
    for (int i = 1; i < kNordPhaserSweepTableSize; ++i)
    {
        // A step of exactly 1/12.5 octave gives 1. From row 0 to row 16 the entries grow by a
        // factor of 2.41, or 1.27 octaves, which is about 0.99 for each step.
        const double step = std::log2(tableHz(i) / tableHz(i - 1)) * 12.5;
        ASSERT_GT(step, 0.97) << i;
        ASSERT_LT(step, 1.01) << i;
    }
    EXPECT_NEAR(tableHz(0), 10.5, 0.1);
    EXPECT_NEAR(tableHz(128), 12000.0, 100.0);
}

TEST(PhaserUnits, OscillatorRangesAreThoseOfTheRateLaws)
{
    for (double rate : nordfxtest::kRates)
    {
        NordPhaserUnit p1;
        NordPhaser2Unit p2;
        p1.prepare(rate);
        p2.prepare(rate);
        p1.setParameters(0.0f, 0.0f);
        p2.setParameters(0.0f, 0.0f);
        // No sample is processed before this read, so setParameters itself has to update the
        // increment.
        EXPECT_NEAR(nordfxtest::lfoHz(p1.increment, p1), 0.0515, 0.001) << rate;
        EXPECT_NEAR(nordfxtest::lfoHz(p2.increment, p2), 0.032, 0.001) << rate;
        p1.setParameters(127.0f, 0.0f);
        p2.setParameters(127.0f, 0.0f);
        EXPECT_NEAR(nordfxtest::lfoHz(p1.increment, p1), 12.38, 0.05) << rate;
        EXPECT_NEAR(nordfxtest::lfoHz(p2.increment, p2), 5.25, 0.05) << rate;
    }
}

// Amount 0: no feedback, no low cut, output 1.5 (x + y) / 2 with y the
// allpass chain, so a sine never comes out louder than 1.5 times its input (within 1 % for
// the swept coefficient).
TEST(PhaserUnits, AmountZeroIsTheDryPlusAllpassNotch)
{
    for (double rate : nordfxtest::kRates)
    {
        NordPhaserUnit unit;
        unit.setParameters(64.0f, 0.0f);
        unit.prepare(rate);
        const auto in = nordfxtest::makeSignal(nordfxtest::Signal::sine, rate, (size_t) rate);
        const auto out = nordfxtest::render(unit, in);
        EXPECT_EQ(unit.feedbackGain, 0.0f);
        EXPECT_EQ(unit.lowCutDepth, 0.0f);
        EXPECT_EQ(unit.outputScale, 1.5f);
        // The limit is 0.7575: 1.5 times a sine peak of 0.5, plus 1 %. The allpass chain changes
        // phase but not level, so x + y is at most twice x.
        for (size_t i = 0; i < out.left.size(); ++i)
            ASSERT_LE(std::abs(out.left[i]), 1.5f * 0.5f * 1.01f) << rate;
    }
}

TEST(PhaserUnits, ReferenceRateUsesTheTableDirectly)
{
    NordPhaserUnit unit;
    unit.setParameters(64.0f, 64.0f);
    unit.prepare(kPhaserReference);
    EXPECT_EQ(unit.bandPole, 0.25f);
    float l = 0.1f, r = 0.1f;
    unit.process(l, r);
    // A coefficient of 0.012842 gives i = 0.012679 and a stage coefficient of 0.025358. The
    // comparison is exact, so even a reordered float calculation in the unit can fail it.
    const float i = unit.coefficient / (1.0f + unit.coefficient);
    EXPECT_EQ(unit.stageCoefficient, 2.0f * i);
}

// Full amount at the fastest rate on loud noise: the feedback loop gain stays
// below 1 and phaser 2's band states within magnitude 1.
TEST(PhaserUnits, FeedbackStaysBelowOneAndBandsStayLimited)
{
    for (double rate : nordfxtest::kRates)
    {
        NordPhaserUnit p1;
        NordPhaser2Unit p2;
        p1.setParameters(127.0f, 127.0f);
        p2.setParameters(127.0f, 127.0f);
        p1.prepare(rate);
        p2.prepare(rate);
        auto in = nordfxtest::makeSignal(nordfxtest::Signal::noise, rate, (size_t) rate);
        // Only the left side is made loud; the right keeps its normal level.
        for (auto& v : in.left)
            v *= 1.0e4f;
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            float a = in.left[i], b = in.right[i];
            p1.process(a, b);
            ASSERT_GE(p1.inputScale, 1.0f);
            // The bounds follow 1 / (1 - g) for a loop gain g: 1 at g = 0 and, in float, about
            // 99864 at g = 0.99999, with 1 added as margin.
            ASSERT_LE(p1.inputScale, 1.0f / (1.0f - 0.99999f) + 1.0f);
            // Fresh copies, so phaser 2 gets the noise and not phaser 1's output.
            float c = in.left[i], d = in.right[i];
            p2.process(c, d);
            for (const auto& chain : p2.stages)
                for (const auto& s : chain)
                    ASSERT_LE(std::abs(s.band), 1.0f);
        }
    }
}
} // namespace
