#include "EffectUnitRender.h"

#include "nord/engine/effects/NordDelayUnit.h"
#include "nord/engine/effects/detail/NordDelaySaturationTable.h"
#include "support/BackedPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using nordfxtest::Signal;

NordDelayUnit makeDelay(double rate, float time, float mix, float feedback, bool pingPong = false, int mode = 0,
                        bool analog = false, int effect = 0)
{
    NordDelayUnit d;
    d.setParameters(time, mix, feedback, pingPong, mode, analog, effect);
    d.prepare(rate);
    return d;
}

// Index of the largest |sample| in [from, to).
size_t delayPeakIndex(const std::vector<float>& x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        if (std::abs(x[i]) > std::abs(x[best]))
            best = i;
    return best;
}

TEST(DelaySaturationTable, RowsExactMonotoneUnitySlope)
{
    EXPECT_EQ(kNordDelaySaturation[0], -1.0f);
    EXPECT_EQ(kNordDelaySaturation[512], 0.0f);
    EXPECT_EQ(kNordDelaySaturation[1024], 0.676668f);
    for (int i = 1; i <= 1024; ++i)
        ASSERT_GT(kNordDelaySaturation[i], kNordDelaySaturation[i - 1]) << i;
    // Slope 0.92 near zero on both sides.
    EXPECT_NEAR(kNordDelaySaturation[513] * 512.0f, 0.92f, 0.001f);
    EXPECT_NEAR(-kNordDelaySaturation[511] * 512.0f, 0.92f, 0.001f);
    // The positive side bends earlier: at half scale it is lower than the
    // negative side's mirror.
    EXPECT_LT(kNordDelaySaturation[768], -kNordDelaySaturation[256]);
    EXPECT_EQ(NordDelayUnit::saturate(5.0f), NordDelayUnit::saturate(0.99993f));
}

class DelayAtRate : public ::testing::TestWithParam<double>
{
};

// Mix 0: no wet input and dry gain 1; impulses, sines and noise come out
// unchanged, bit for bit.
TEST_P(DelayAtRate, MixZeroIsTransparent)
{
    const double rate = GetParam();
    for (Signal s : { Signal::impulse, Signal::sine, Signal::noise })
    {
        auto d = makeDelay(rate, 0.25f, 0.0f, 100.0f, s == Signal::noise, 3, true, 9);
        const auto in = nordfxtest::makeSignal(s, rate, (size_t) (rate / 2));
        const auto out = nordfxtest::render(d, in);
        ASSERT_EQ(out.left, in.left) << (int) s;
        ASSERT_EQ(out.right, in.right) << (int) s;
    }
}

// The repeats come one delay time apart, exactly, and with feedback 0 there
// is just one; the first arrives half a control tick early.
TEST_P(DelayAtRate, RepeatsAreOneTimeApart)
{
    const double rate = GetParam();
    const float time = 0.1f;
    const auto period = (size_t) std::lround(time * rate);
    const auto n = (size_t) (rate * 0.6);
    for (float fb : { 0.0f, 90.0f })
    {
        auto d = makeDelay(rate, time, 64.0f, fb);
        const auto out = nordfxtest::render(d, nordfxtest::makeSignal(Signal::impulse, rate, n));
        const size_t first = 10 + period - (size_t) d.halfTick;
        // Where each repeat starts: the first sample above 0.01.
        auto onset = [&out](size_t from) {
            for (size_t i = from; i < out.left.size(); ++i)
                if (std::abs(out.left[i]) > 0.01f)
                    return i;
            return out.left.size();
        };
        EXPECT_EQ(onset(20), first) << fb;
        const float firstPeak = nordfxtest::peakAbs(out.left, first, first + 40);
        EXPECT_GT(firstPeak, 0.3f);
        const float second = nordfxtest::peakAbs(out.left, first + period / 2, first + 3 * period / 2);
        if (fb == 0.0f)
            EXPECT_LT(second, 1e-3f * firstPeak); // only the feedback filter's own decay
        else
        {
            EXPECT_EQ(onset(first + period / 2), first + period);
            EXPECT_LT(second, firstPeak);
            EXPECT_GT(second, 0.5f * firstPeak * 90.0f / 127.0f);
        }
    }
}

// Tails end: with feedback the repeats die away to silence.
TEST_P(DelayAtRate, TailsEnd)
{
    const double rate = GetParam();
    auto d = makeDelay(rate, 0.05f, 64.0f, 64.0f, false, 3, true, 10);
    auto in = nordfxtest::makeSignal(Signal::noise, rate, (size_t) (rate * 3));
    std::fill(in.left.begin() + (long) (rate / 10), in.left.end(), 0.0f);
    std::fill(in.right.begin() + (long) (rate / 10), in.right.end(), 0.0f);
    const auto out = nordfxtest::render(d, in);
    EXPECT_GT(nordfxtest::peakAbs(out.left, (size_t) (rate * 0.15), (size_t) (rate * 0.3)), 0.01f);
    EXPECT_LT(nordfxtest::peakAbs(out.left, (size_t) (rate * 2.8), out.left.size()), 1e-4f);
}

TEST_P(DelayAtRate, RobustAtExtremeSettings)
{
    const double rate = GetParam();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int effect = 0; effect <= 10; ++effect)
    {
        auto d = makeDelay(rate, effect % 2 ? 0.0f : 1.5f, 127.0f, 127.0f, effect % 3 == 0, effect % 4, effect % 2 == 0,
                           effect);
        nordfxtest::expectUnitRobust(d);
    }
    auto d = makeDelay(rate, nan, nan, nan, true, 99, true, -5);
    nordfxtest::expectUnitRobust(d);
}

// A reset leaves the delay exactly as a freshly prepared one, whether its line
// was written part of the way or all the way round (it clears only what was
// written); and a delay that has not run has not touched its line's memory.
TEST_P(DelayAtRate, ResetForgetsTheLineWrittenInPartOrWhole)
{
    const double rate = GetParam();
    auto reference = makeDelay(rate, 0.3f, 100.0f, 110.0f, true, 1);
    const auto lineBytes = reference.line.size() * sizeof(reference.line[0]);
    EXPECT_EQ(tavreltest::backedPages(reference.line.data(), lineBytes), 0u);
    const auto probe = nordfxtest::makeSignal(Signal::impulse, rate, (size_t) (rate * 0.8));
    const auto expected = nordfxtest::render(reference, probe);

    const auto lineFrames = reference.line.size() / 2;
    for (size_t written : { (size_t) (rate * 0.1), lineFrames + (size_t) (rate * 0.25) })
    {
        auto d = makeDelay(rate, 0.3f, 100.0f, 110.0f, true, 1);
        nordfxtest::render(d, nordfxtest::makeSignal(Signal::noise, rate, written));
        d.reset();
        EXPECT_TRUE(std::all_of(d.line.begin(), d.line.end(), [](std::uint16_t x) { return x == 0; })) << written;
        const auto out = nordfxtest::render(d, probe);
        EXPECT_EQ(out.left, expected.left) << written;
        EXPECT_EQ(out.right, expected.right) << written;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, DelayAtRate, ::testing::ValuesIn(nordfxtest::kRates));

TEST(Delay, MixAndRoutingGains)
{
    auto d = makeDelay(48000.0, 0.3f, 127.0f, 127.0f);
    EXPECT_EQ(d.target[NordDelayUnit::dry], (1.0f / 64.0f) * (1.0f / 64.0f));
    EXPECT_EQ(d.target[NordDelayUnit::gL], 1.0f);
    EXPECT_EQ(d.target[NordDelayUnit::fLL], 1.0f);
    d.setParameters(0.3f, 32.0f, 63.5f, true, 0, false, 0);
    EXPECT_EQ(d.target[NordDelayUnit::gL], 0.0f);
    EXPECT_EQ(d.target[NordDelayUnit::mL], 0.125f); // (32/64)^2 / 2
    EXPECT_EQ(d.target[NordDelayUnit::fRL], 1.0f);
    EXPECT_EQ(d.target[NordDelayUnit::fLR], 0.5f);
    EXPECT_EQ(d.target[NordDelayUnit::dry], 1.0f);
    // A time shorter than the loop's fixed part gives the shortest line.
    d.setParameters(0.0f, 32.0f, 0.0f, false, 0, false, 0);
    EXPECT_EQ(d.delaySamples, 1);
    // At the reference rate the feedback poles are the table's.
    auto r = makeDelay(NordEffectUnitBase::kReferenceRate, 0.3f, 64.0f, 127.0f, false, 3, true, 0);
    EXPECT_EQ(r.target[NordDelayUnit::highPole], 0.99279f);
    EXPECT_EQ(r.target[NordDelayUnit::lowPole], -0.86479f);
    EXPECT_EQ(r.outputScale1, 0.1525196f);
}

// Ping-pong: the first repeat is on the left only (the mono sum enters the
// left line), the next one crosses to the right.
TEST(Delay, PingPongAlternates)
{
    const double rate = 48000.0;
    auto d = makeDelay(rate, 0.1f, 64.0f, 127.0f, true);
    const auto out = nordfxtest::render(d, nordfxtest::makeSignal(Signal::impulse, rate, 24000));
    const size_t first = 10 + 4800 - 1;
    EXPECT_GT(nordfxtest::peakAbs(out.left, first - 20, first + 20), 0.3f);
    EXPECT_EQ(nordfxtest::peakAbs(out.right, 20, first + 2400), 0.0f);
    EXPECT_GT(nordfxtest::peakAbs(out.right, first + 4780, first + 4820), 0.3f);
}

// The flam effects delay the left send by 41.4 ms or 82.7 ms.
TEST(Delay, FlamShiftsTheLeftRepeat)
{
    const double rate = 48000.0;
    for (int effect : { 7, 8 })
    {
        auto d = makeDelay(rate, 0.1f, 64.0f, 0.0f, false, 0, false, effect);
        const auto out = nordfxtest::render(d, nordfxtest::makeSignal(Signal::impulse, rate, 24000));
        const auto shift = (long) std::lround((effect == 8 ? 7182.0 : 3590.0) * rate / 86804.6875);
        const long left = (long) delayPeakIndex(out.left, 20, 24000), right = (long) delayPeakIndex(out.right, 20, 24000);
        EXPECT_EQ(left - right, shift) << effect;
    }
}

// Values beyond the compact format's range saturate in the line.
TEST(Delay, LineSaturatesAtTheCompactLimit)
{
    auto d = makeDelay(48000.0, 0.01f, 64.0f, 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        float l = i == 10 ? 1.0e6f : 0.0f, r = 0.0f;
        d.process(l, r);
        if (i > 10)
            peak = std::max(peak, std::abs(l));
    }
    EXPECT_GT(peak, 300.0f);
    EXPECT_LE(peak, 511.875f * 1.5f);
}
} // namespace
