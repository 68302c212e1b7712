/*
 * Measures the delay-based modulation units from outside: impulses show where echoes fall and how
 * strong they are, noise and sines show what passes unchanged. The DelayModulationAtRate tests run
 * at the four host rates and set parameters before prepare. The last test compares oscillator
 * speeds in hertz instead of sound, takes in the vibe as well, and reuses its units across rates,
 * so there prepare comes first.
 */
#include "Mod2UnitTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using nordfxtest::Signal;

class DelayModulationAtRate : public ::testing::TestWithParam<double>
{};

// "FLANG 2" at rate 0 and full amount, just after reset: the sweep starts at
// 198 - 2 * 50 reference samples; the impulse comes back inverted through the
// -0.774 wet gain and again through the -0.85 feedback.
TEST_P(DelayModulationAtRate, FlangerEchoesAtTheSweepStartWithItsFeedback)
{
    const double rate = GetParam();
    NordFlangerUnit unit;
    unit.setParameters(0.0f, 127.0f, false);
    unit.prepare(rate);
    const auto out = nordfxtest::render(unit, nordfxtest::makeSignal(Signal::impulse, rate, 2048));
    // Sample 10 holds the impulse itself, before any echo, so it shows the dry gain alone.
    EXPECT_FLOAT_EQ(out.left[10], 0.72f);
    // Scales the 98 reference samples to the host rate. At the reference rate the echoes are
    // centred on samples 108 and 206.
    const double delay = 98.0 * rate / NordEffectUnitBase::kReferenceRate;
    auto energyAround = [&](double at) {
        // A fractional delay spreads an echo over neighbouring samples. Adding five of them,
        // unsquared, recovers the echo's gain wherever it falls between samples.
        const auto i = (size_t) std::floor(10.0 + at);
        return out.left[i - 1] + out.left[i] + out.left[i + 1] + out.left[i + 2] + out.left[i + 3];
    };
    EXPECT_NEAR(energyAround(delay), 0.774, 0.01) << rate;
    EXPECT_NEAR(energyAround(2.0 * delay), 0.774 * 0.85, 0.02) << rate;
}

TEST_P(DelayModulationAtRate, FlangerBelowThirtyPercentHasNoFeedback)
{
    NordFlangerUnit unit;
    // 0.29 * 127 = 36.83, just under the 30 % point at 38.1.
    unit.setParameters(0.0f, 0.29f * 127.0f, false);
    unit.prepare(GetParam());
    EXPECT_EQ(unit.feedbackTarget, 0.0f);
    // The running value must be zero as well as its target, otherwise feedback would be heard
    // while it glides down.
    EXPECT_EQ(unit.feedbackAmount, 0.0f);
}

// "CHOR 1" at amount 0: wet 0, dry 1, bit-identical output.
TEST_P(DelayModulationAtRate, ChorusAtAmountZeroIsTransparent)
{
    const double rate = GetParam();
    for (Signal s : { Signal::impulse, Signal::sine, Signal::noise })
    {
        NordChorusUnit unit;
        // The fastest rate with no amount: a wet gain even slightly above 0 would break the exact
        // comparison.
        unit.setParameters(127.0f, 0.0f);
        unit.prepare(rate);
        const auto in = nordfxtest::makeSignal(s, rate, (size_t) (rate / 4));
        const auto out = nordfxtest::render(unit, in);
        EXPECT_EQ(out.left, in.left);
        EXPECT_EQ(out.right, in.right);
    }
}

// Chorus taps never read ahead: an impulse shows no wet signal before it,
// and the earliest echo is at least base A minus its three samples away.
TEST_P(DelayModulationAtRate, ChorusTapsNeverReadAhead)
{
    const double rate = GetParam();
    NordChorusUnit unit;
    unit.setParameters(127.0f, 127.0f);
    unit.prepare(rate);
    const auto out = nordfxtest::render(unit, nordfxtest::makeSignal(Signal::impulse, rate, 4096));
    // The impulse position, plus the shortest base delay scaled to the host rate, less three
    // samples for the interpolation. At the reference rate this is 10 + 70 - 3 = 77, so samples 0
    // to 76 must be silent.
    const auto firstEcho = (size_t) (10 + std::floor(70.0 * rate / NordEffectUnitBase::kReferenceRate) - 3);
    for (size_t i = 0; i < firstEcho; ++i)
    {
        // Sample 10 is the dry impulse and is left out.
        if (i != 10)
        {
            ASSERT_EQ(out.left[i], 0.0f) << i;
        }
    }
}

// "ENS 1" and "ENS 2" at amount 0: every tap on the newest sample, 0.99 x.
TEST_P(DelayModulationAtRate, EnsembleAtAmountZeroGivesPointNineNineOfTheInput)
{
    const double rate = GetParam();
    for (bool variant : { false, true })
    {
        NordEnsembleUnit unit;
        unit.setParameters(127.0f, 0.0f, variant);
        unit.prepare(rate);
        const auto in = nordfxtest::makeSignal(Signal::noise, rate, (size_t) (rate / 4));
        const auto out = nordfxtest::render(unit, in);
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            ASSERT_NEAR(out.left[i], 0.99f * in.left[i], 1e-5f) << i;
            ASSERT_NEAR(out.right[i], 0.99f * in.right[i], 1e-5f) << i;
        }
    }
}

// "CHOR 2" keeps the bands outside 300..1300 Hz dry: a 20 Hz sine comes out
// at nearly its own level whatever the tap does.
TEST_P(DelayModulationAtRate, SecondChorusLeavesTheLowBandDry)
{
    const double rate = GetParam();
    NordChorus2Unit unit;
    unit.setParameters(127.0f, 127.0f);
    unit.prepare(rate);
    tavreltest::Stereo in;
    // One second, 20 whole cycles, the same on both channels; makeSignal offers a fixed 440 Hz and
    // inverts the right side.
    for (int i = 0; i < (int) rate; ++i)
    {
        in.left.push_back((float) (0.5 * std::sin(2.0 * tavreltest::kPi * 20.0 * i / rate)));
        in.right.push_back(in.left.back());
    }
    const auto out = nordfxtest::render(unit, in);
    // Comparing the second halves leaves out the filters' settling and covers 10 whole cycles. The
    // tolerance is a tenth of the dry level, as 0.5 / sqrt(2) = 0.3536.
    EXPECT_NEAR(tavreltest::rms(out.left, in.left.size() / 2), tavreltest::rms(in.left, in.left.size() / 2),
                0.1 * 0.3536);
}

INSTANTIATE_TEST_SUITE_P(Rates, DelayModulationAtRate, ::testing::ValuesIn(nordfxtest::kRates));

TEST(EnsembleUnit, WaveTableRows)
{
    const auto& w = NordEnsembleUnit::waveTable();
    EXPECT_NEAR(w[0], 8.702f, 1e-3f);
    EXPECT_EQ(w[1023], 0.0f);
    // The extra entry repeats the first, so a read past 1023 interpolates toward the start of the
    // next cycle.
    EXPECT_EQ(w[1024], w[0]);
}

TEST(DelayModulationUnits, OscillatorRangesAreThoseOfTheRateLaws)
{
    struct Row
    {
        // Expected oscillator limits in hertz at rate 0 and rate 127. Two upper limits are worked
        // out from raw increments, for the chorus 127 * 4096 + 12800 = 532992.
        double lo, hi;
        std::function<std::uint32_t(double sampleRate, float rate, const NordEffectUnitBase*&)> increment;
    };
    NordFlangerUnit flanger;
    NordChorusUnit chorus;
    NordChorus2Unit chorus2;
    NordEnsembleUnit ensemble;
    NordVibeUnit vibe;
    const Row rows[] = {
        { 0.1, 12.0,
          [&](double sr, float r, const NordEffectUnitBase*& u) {
              // The same unit serves all sample rates, so it is prepared for the new one before
              // the rate is set and the increment read.
              flanger.prepare(sr);
              flanger.setParameters(r, 0.0f, false);
              u = &flanger;
              return flanger.increment;
          } },
        { 0.065, (127.0 * 4096.0 + 12800.0) / nordlfo::kIncrementPerHz,
          [&](double sr, float r, const NordEffectUnitBase*& u) {
              chorus.prepare(sr);
              chorus.setParameters(r, 0.0f);
              u = &chorus;
              return chorus.increment;
          } },
        { 0.5, 8.0,
          [&](double sr, float r, const NordEffectUnitBase*& u) {
              chorus2.prepare(sr);
              chorus2.setParameters(r, 0.0f);
              u = &chorus2;
              return chorus2.increment;
          } },
        { 0.065, (127.0 * 512.0 + 12800.0) / nordlfo::kIncrementPerHz,
          [&](double sr, float r, const NordEffectUnitBase*& u) {
              ensemble.prepare(sr);
              ensemble.setParameters(r, 0.0f, false);
              u = &ensemble;
              return ensemble.increment;
          } },
        { 0.065, 10.5,
          [&](double sr, float r, const NordEffectUnitBase*& u) {
              vibe.prepare(sr);
              vibe.setParameters(r, 0.0f, false, false);
              u = &vibe;
              return vibe.increment;
          } },
    };
    for (double sr : nordfxtest::kRates)
        for (const auto& row : rows)
        {
            const NordEffectUnitBase* unit = nullptr;
            // This call also fills `unit`, which is null before it. It has to stay a statement of
            // its own: inside the lfoHz call, the order of evaluating the arguments would not be
            // guaranteed.
            const auto slow = row.increment(sr, 0.0f, unit);
            // The extra 0.001 Hz matters for slow oscillators, where rounding to a whole increment
            // weighs more: at 0.065 Hz one percent alone is 0.00065 Hz.
            EXPECT_NEAR(nordfxtest::lfoHz(slow, *unit), row.lo, 0.01 * row.lo + 0.001) << sr;
            const auto fast = row.increment(sr, 127.0f, unit);
            EXPECT_NEAR(nordfxtest::lfoHz(fast, *unit), row.hi, 0.01 * row.hi) << sr;
        }
}
} // namespace
