/*
 * Runs each entry of the shared unit table through the same checks, so a new entry is covered
 * without new code here. The parameterised tests build units with the entry's make function at
 * each rate in kRates and judge either a render of a test signal or the shared robustness check.
 * The allocation test drives live units sample by sample instead, at 48 kHz only.
 */
#include "Mod2UnitTable.h"

#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using nordfxtest::Signal;

class WahAndMod2AtRate : public ::testing::TestWithParam<double>
{};

// Impulses, sines and noise at full settings come out finite, bounded and
// changed; the tail of an impulse dies away.
TEST_P(WahAndMod2AtRate, RendersAreFiniteBoundedChangedAndTailsEnd)
{
    const double rate = GetParam();
    // 0.75 s of signal: 36000 samples at 48 kHz, so the impulse's tail is judged from sample 18000
    // on.
    const auto n = (size_t) (rate * 0.75);
    for (const auto& c : nordfxtest::allUnitCases())
        for (Signal s : { Signal::impulse, Signal::sine, Signal::noise })
        {
            // A fresh unit for each signal, so no tail or oscillator state carries over from the
            // one before.
            auto unit = c.make(rate, 100.0f, 127.0f);
            const auto in = nordfxtest::makeSignal(s, rate, n);
            const auto out = nordfxtest::render(unit, in);
            float peak = 0.0f, difference = 0.0f;
            for (size_t i = 0; i < n; ++i)
            {
                // Must come before the peak: std::max keeps the old peak when compared with a NaN,
                // so a NaN would go unseen.
                ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << c.name << " at " << i;
                peak = std::max({ peak, std::abs(out.left[i]), std::abs(out.right[i]) });
                difference =
                    std::max({ difference, std::abs(out.left[i] - in.left[i]), std::abs(out.right[i] - in.right[i]) });
            }
            EXPECT_LT(peak, 4.0f) << c.name << " signal " << (int) s;
            EXPECT_GT(difference, 1e-3f) << c.name << " signal " << (int) s;
            if (s == Signal::impulse)
            {
                EXPECT_LT(tavreltest::rms(out.left, n / 2) + tavreltest::rms(out.right, n / 2), 1e-4) << c.name;
            }
        }
}

TEST_P(WahAndMod2AtRate, PassTheGenericRobustnessCheck)
{
    for (const auto& c : nordfxtest::allUnitCases())
    {
        SCOPED_TRACE(c.name);
        auto unit = c.make(GetParam(), 127.0f, 127.0f);
        nordfxtest::expectUnitRobust(unit);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, WahAndMod2AtRate, ::testing::ValuesIn(nordfxtest::kRates));

// Setting parameters and processing allocate nothing after prepare.
TEST(WahAndMod2Allocations, SettingAndProcessingAllocateNothing)
{
    std::vector<nordfxtest::LiveUnit> units;
    for (const auto& c : nordfxtest::allUnitCases())
        units.push_back(c.make(48000.0, 64.0f, 100.0f));
    // Created after the units, because filling the vector allocates.
    tavreltest::AllocationProbe probe;
    for (int block = 0; block < 8; ++block)
        for (auto& u : units)
        {
            u.set(20.0f + 10.0f * (float) block, 127.0f - 5.0f * (float) block);
            for (int i = 0; i < 128; ++i)
            {
                float l = 0.3f, r = -0.2f;
                u.process(l, r);
            }
        }
    EXPECT_EQ(probe.count(), 0);
}
} // namespace
