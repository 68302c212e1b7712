#include "Mod2UnitTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using nordfxtest::Signal;

class VibeSpinAtRate : public ::testing::TestWithParam<double>
{};

// Without the chorus copy the vibe is a chain of allpass stages: a sine keeps
// its level; amount 0 leaves the coefficients at the centre.
TEST_P(VibeSpinAtRate, VibeWithoutChorusKeepsTheLevel)
{
    const double rate = GetParam();
    for (float amount : { 0.0f, 127.0f })
    {
        NordVibeUnit unit;
        unit.setParameters(64.0f, amount, false, false);
        unit.prepare(rate);
        const auto in = nordfxtest::makeSignal(Signal::sine, rate, (size_t) rate);
        const auto out = nordfxtest::render(unit, in);
        EXPECT_NEAR(tavreltest::rms(out.left, out.left.size() / 4), tavreltest::rms(in.left, in.left.size() / 4), 0.01)
            << amount;
        if (amount == 0.0f)
        {
            EXPECT_EQ(unit.coefficientLeft, unit.centre);
            EXPECT_EQ(unit.coefficientRight, unit.centre);
        }
    }
}

// "VIBE 1" adds the band of a delayed copy (in phase left, inverted right);
// "VIBE 2" and the delay's vibe add none, and the delay's vibe swings its
// right side half a cycle from the left.
TEST_P(VibeSpinAtRate, OnlyTheChorusFormAddsTheDelayedCopy)
{
    const double rate = GetParam();
    const auto in = nordfxtest::makeSignal(Signal::noise, rate, (size_t) (rate / 2));
    auto renderVibe = [&](bool variant, bool delayEffect) {
        NordVibeUnit unit;
        unit.setParameters(64.0f, 64.0f, variant, delayEffect);
        unit.prepare(rate);
        unit.setParameters(64.0f, 64.0f, variant, delayEffect);
        EXPECT_EQ(unit.chorusMode, variant && !delayEffect);
        EXPECT_EQ(unit.phaseOffsetRight, variant && delayEffect ? 0x80000000u : 0u);
        return nordfxtest::render(unit, in);
    };
    const auto vibe1 = renderVibe(true, false);
    const auto vibe2 = renderVibe(false, false);
    const auto delayVibe = renderVibe(true, true);
    EXPECT_NE(vibe1.left, vibe2.left);
    EXPECT_NE(vibe1.right, vibe2.right);
    EXPECT_EQ(delayVibe.left, vibe2.left);
    EXPECT_NE(delayVibe.right, vibe2.right);
}

// Amount 0: dry 1, wet 0, modulation 1 once the mix has settled, and the two
// crossover parts sum back to the input.
TEST_P(VibeSpinAtRate, SpinAtAmountZeroIsTransparent)
{
    const double rate = GetParam();
    for (bool variant : { false, true })
        for (Signal s : { Signal::impulse, Signal::sine, Signal::noise })
        {
            NordSpinUnit unit;
            unit.setParameters(127.0f, 0.0f, variant);
            unit.prepare(rate);
            // Let the mix values settle on silence, then render.
            nordfxtest::render(unit, nordfxtest::constantSignal(0.0f, (size_t) rate));
            EXPECT_NEAR(unit.dry, 1.0f, 1e-5f);
            EXPECT_NEAR(unit.wet, 0.0f, 1e-5f);
            const auto in = nordfxtest::makeSignal(s, rate, (size_t) (rate / 4));
            const auto out = nordfxtest::render(unit, in);
            for (size_t i = 0; i < in.left.size(); ++i)
            {
                ASSERT_NEAR(out.left[i], in.left[i], 5e-5f) << variant << " " << (int) s << " " << i;
                ASSERT_NEAR(out.right[i], in.right[i], 5e-5f) << variant << " " << (int) s << " " << i;
            }
        }
}

// After reset the rotor runs at the set speed at once; a change glides at 42
// (up) or 22 (down) units per nominal tick.
TEST_P(VibeSpinAtRate, SpinSpeedStartsAtTheTargetAndGlides)
{
    const double rate = GetParam();
    NordSpinUnit unit;
    unit.setParameters(0.0f, 64.0f, false);
    unit.prepare(rate);
    EXPECT_EQ(unit.currentIncrement, 138539.0);
    unit.setParameters(127.0f, 64.0f, false);
    EXPECT_EQ(unit.acceleration, 42.0);
    EXPECT_EQ(unit.maxIncrement, std::trunc(6.3000004f * 197914.0));
    const int ticks = 1000;
    nordfxtest::render(unit, nordfxtest::constantSignal(0.0f, (size_t) (ticks * unit.controlDecimation)));
    EXPECT_NEAR(unit.currentIncrement, 138539.0 + 42.0 * ticks * unit.controlStep, 1e-6);
    nordfxtest::render(unit, nordfxtest::constantSignal(0.0f, (size_t) (3.0 * rate)));
    EXPECT_EQ(unit.currentIncrement, unit.maxIncrement);
    unit.setParameters(0.0f, 64.0f, false);
    EXPECT_EQ(unit.acceleration, -22.0);
    nordfxtest::render(unit, nordfxtest::constantSignal(0.0f, (size_t) (ticks * unit.controlDecimation)));
    EXPECT_NEAR(unit.currentIncrement, unit.maxIncrement - 22.0 * ticks * unit.controlStep, 1e-6);
    // The slow speed is reached after about 2.3 s.
    nordfxtest::render(unit, nordfxtest::constantSignal(0.0f, (size_t) (2.5 * rate)));
    EXPECT_EQ(unit.currentIncrement, 138539.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, VibeSpinAtRate, ::testing::ValuesIn(nordfxtest::kRates));

TEST(VibeUnit, FullAmountStopsJustBelowOne)
{
    NordVibeUnit unit;
    unit.setParameters(0.0f, 127.0f, false, false);
    EXPECT_EQ(unit.depth, 0.9999999f);
}

TEST(SpinUnit, ReferenceRateKeepsTheStoredCrossover)
{
    NordSpinUnit unit;
    unit.setParameters(0.0f, 0.0f, true);
    unit.prepare(NordEffectUnitBase::kReferenceRate);
    EXPECT_EQ(unit.crossoverPole, 0.91671f);
    EXPECT_EQ(unit.delayedGain, 0.04164f);
    EXPECT_EQ(unit.directGain, 0.95835f);
    EXPECT_EQ(unit.spinDelay, 298);
    EXPECT_EQ(unit.feedbackOffset, 2);
}
} // namespace
