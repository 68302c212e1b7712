/*
 * Checks the converter that lets an effect core run at a fixed inner rate while audio arrives at
 * the host rate. Some tests read the values prepare derives from the two rates; the others push
 * signals frame by frame through processAtInternalRate with a core that changes nothing, so a
 * difference between input and output comes from the conversion alone. The delay measured on sines
 * and impulses is compared with the readDelayWrapper of a second converter prepared with the same
 * rates. Silence and bad input get their own checks at the end.
 */
#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/NordInternalRate.h"

#include "EffectUnitRender.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The expected numbers below (0.55296, 1.808, the 80-frame margin after silence) are worked out
// from this rate, so they have to move with it.
constexpr double kInner = NordEffectUnitBase::kReferenceRate;
constexpr double kRotaryInner = NordEffectUnitBase::kHalfReferenceRate;

TEST(FractionalDelay, ConstructedAsAt48kAgainstTheReferenceRate)
{
    // One converter never sees prepare: its member defaults have to match what prepare derives for
    // 48 kHz, or a unit used before prepare would convert differently.
    NordFractionalDelay constructed, prepared;
    prepared.prepare(48000.0, kInner);
    EXPECT_EQ(constructed.bypass, prepared.bypass);
    EXPECT_DOUBLE_EQ(constructed.ratio, prepared.ratio);
    EXPECT_EQ(constructed.halfLength, prepared.halfLength);
    EXPECT_EQ(constructed.readDelayWrapper, prepared.readDelayWrapper);
    EXPECT_EQ(constructed.readDelayDirect, prepared.readDelayDirect);
    EXPECT_EQ(constructed.readGain, prepared.readGain);
    // The run of zeros starts full at 128, the length after which input counts as silence, so a
    // converter that has had no input yet is already silent.
    EXPECT_EQ(constructed.inputZeroRun, 128);
    EXPECT_EQ(prepared.newestTime, -1e9);
}

struct ConverterCase
{
    double outer, inner;
    bool bypass;
    // ratio is outer / inner. The delay is in host samples and follows 2 x halfLength + max(1,
    // ratio): 16 + 1 = 17 at 48 kHz, 35.39 + 2.21 = 37.60 at 192 kHz.
    double ratio, cutoff, halfLength, readDelay, writeGain, readGain;
};

class ConverterPrepare : public ::testing::TestWithParam<ConverterCase>
{
};

TEST_P(ConverterPrepare, DerivedValues)
{
    const auto c = GetParam();
    NordFractionalDelay d;
    d.prepare(c.outer, c.inner);
    EXPECT_EQ(d.bypass, c.bypass);
    EXPECT_NEAR(d.ratio, c.ratio, 1e-4);
    EXPECT_NEAR(d.cutoff, c.cutoff, 1e-5);
    EXPECT_NEAR(d.halfLength, c.halfLength, 1e-3);
    EXPECT_NEAR(d.readDelayWrapper, c.readDelay, 1e-3);
    EXPECT_NEAR(d.writeGain, c.writeGain, 1e-5);
    EXPECT_NEAR(d.readGain, c.readGain, 1e-5);
}

// With the host faster than the core, the cutoff drops to 1 / 2.2119 = 0.4521, the kernel widens
// to 8 / 0.4521 = 17.695 and the write side is scaled by the cutoff. With the host slower, the
// read side is scaled by the ratio instead.
INSTANTIATE_TEST_SUITE_P(
    Rates, ConverterPrepare,
    ::testing::Values(ConverterCase { 86804.6875, kInner, true, 1.0, 1.0, 8.0, 17.0, 1.0, 1.0 },
                      ConverterCase { 48000.0, kInner, false, 0.55296, 1.0, 8.0, 17.0, 1.0, 0.55296 },
                      ConverterCase { 192000.0, kInner, false, 2.2119, 0.45210, 17.695, 37.601, 0.45210, 1.0 }));

// Renders `input` (mono, both channels) through the wrapper with a core that
// passes frames on unchanged; counts the core's frames.
struct WrapperRender
{
    std::vector<float> left, right;
    long coreFrames = 0;
    bool coreSawNonZero = false;
};

WrapperRender renderThroughIdentity(double outer, double inner, const std::vector<float>& input)
{
    NordFractionalDelay d;
    d.prepare(outer, inner);
    WrapperRender r;
    for (float x : input)
    {
        float l = 0.0f, rr = 0.0f;
        // The right channel carries the negated input, so swapped or mixed channels show up in the
        // comparisons.
        processAtInternalRate(d, x, -x, l, rr, [&r](float& a, float& b) {
            ++r.coreFrames;
            // Negating a zero gives -0.0f, which compares equal to 0.0f, so silence on the right
            // side does not set the flag.
            r.coreSawNonZero = r.coreSawNonZero || a != 0.0f || b != 0.0f;
        });
        r.left.push_back(l);
        r.right.push_back(rr);
    }
    return r;
}

TEST(InternalRateWrapper, AtTheInnerRateTheCoreSeesHostFramesUnchangedWithNoLatency)
{
    std::vector<float> input(1000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) std::sin(0.37 * (double) i) * 0.7f;
    const auto r = renderThroughIdentity(kInner, kInner, input);
    EXPECT_EQ(r.coreFrames, 1000);
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ(r.left[i], input[i]);
        ASSERT_EQ(r.right[i], -input[i]);
    }
}

TEST(InternalRateWrapper, At48kEachHostFrameMakesOneOrTwoInnerFrames)
{
    NordFractionalDelay d;
    d.prepare(48000.0, kInner);
    long total = 0;
    for (int i = 0; i < 48000; ++i)
    {
        int frames = 0;
        float l, r;
        processAtInternalRate(d, 0.1f, 0.1f, l, r, [&frames](float&, float&) { ++frames; });
        // An inner frame lasts 0.553 host frames, so 1 / 0.553 = 1.808 fall in each host frame on
        // average: mostly two, sometimes one, never none.
        ASSERT_TRUE(frames == 1 || frames == 2) << i;
        total += frames;
    }
    EXPECT_NEAR((double) total / 48000.0, 1.808, 0.001);
}

struct SineCase
{
    double outer, inner, hz;
};

class WrapperSine : public ::testing::TestWithParam<SineCase>
{
};

// A sine comes back with gain 1 and delayed by exactly the wrapper's read
// delay (a fraction of a sample at some rates), checked against the analytic
// delayed sine.
TEST_P(WrapperSine, ComesBackWholeAfterTheReadDelay)
{
    const auto c = GetParam();
    const double w = 2.0 * tavreltest::kPi * c.hz / c.outer;
    std::vector<float> input((size_t) (c.outer / 10.0));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) (0.5 * std::sin(w * (double) i));
    const auto r = renderThroughIdentity(c.outer, c.inner, input);
    NordFractionalDelay d;
    d.prepare(c.outer, c.inner);
    double worst = 0.0;
    // The first 200 samples are skipped because the kernel still reaches back into the silence
    // before the sine began, which the endless analytic sine does not have.
    for (size_t i = 200; i < input.size(); ++i)
    {
        const double expected = 0.5 * std::sin(w * ((double) i - d.readDelayWrapper));
        // The right side is the negated sine, so adding the expected value gives its error.
        worst = std::max({ worst, std::abs(r.left[i] - expected), std::abs(r.right[i] + expected) });
    }
    // Against the amplitude of 0.5 this allows an error of half a percent.
    EXPECT_LT(worst, 2.5e-3) << "worst error " << worst;
}

INSTANTIATE_TEST_SUITE_P(Rates, WrapperSine,
                         ::testing::Values(SineCase { 44100.0, kInner, 1000.0 }, SineCase { 48000.0, kInner, 5000.0 },
                                           SineCase { 96000.0, kInner, 1000.0 }, SineCase { 192000.0, kInner, 3000.0 },
                                           SineCase { 44100.0, kRotaryInner, 440.0 },
                                           SineCase { 48000.0, kRotaryInner, 5000.0 },
                                           SineCase { 96000.0, kRotaryInner, 1000.0 },
                                           SineCase { 192000.0, kRotaryInner, 2000.0 }));

TEST(InternalRateWrapper, ImpulsePeaksAtTheReadDelayWithUnitDcGain)
{
    for (double outer : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        std::vector<float> input(400, 0.0f);
        input[10] = 1.0f;
        const auto r = renderThroughIdentity(outer, kInner, input);
        NordFractionalDelay d;
        d.prepare(outer, kInner);
        size_t peak = 0;
        double sum = 0.0;
        for (size_t i = 0; i < r.left.size(); ++i)
        {
            sum += r.left[i];
            if (std::abs(r.left[i]) > std::abs(r.left[peak]))
                peak = i;
        }
        // The peak is a whole index but the delay may be fractional: at 192 kHz 10 + 37.601 =
        // 47.601, so sample 48 is the nearest.
        EXPECT_NEAR((double) peak, 10.0 + d.readDelayWrapper, 0.5) << outer;
        // The sum of an impulse response is its gain at DC.
        EXPECT_NEAR(sum, 1.0, 2e-3) << outer;
    }
}

TEST(InternalRateWrapper, SilenceGivesExactZerosWithoutRunningTheKernel)
{
    std::vector<float> input(600, 0.0f);
    for (int i = 0; i < 50; ++i)
        input[(size_t) i] = 0.3f;
    const auto r = renderThroughIdentity(48000.0, kInner, input);
    // 128 host frames after the signal the core gets exact zeros, and 128 inner
    // frames later (about 71 host frames) the output is exactly zero.
    for (size_t i = 50 + 128 + 80; i < input.size(); ++i)
        ASSERT_EQ(r.left[i], 0.0f) << i;

    const auto quiet = renderThroughIdentity(48000.0, kInner, std::vector<float>(300, 0.0f));
    EXPECT_FALSE(quiet.coreSawNonZero);
    for (float v : quiet.left)
        ASSERT_EQ(v, 0.0f);
}
} // namespace

namespace
{
// The wrapper around a pass-through core at every host rate: bad input
// enters its histories as silence, so nothing but finite values comes out.
TEST(InternalRateWrapper, PassesTheRobustnessCheckAtEveryRate)
{
    for (double inner : { kInner, kRotaryInner })
        for (double outer : nordfxtest::kRates)
        {
            struct Wrapped
            {
                NordFractionalDelay converter;
                void process(float& l, float& r)
                {
                    // Input and output are the same variables here, so the wrapper must have read
                    // an input before it overwrites it.
                    processAtInternalRate(converter, l, r, l, r, [](float&, float&) {});
                }
            } unit;
            unit.converter.prepare(outer, inner);
            SCOPED_TRACE(outer);
            nordfxtest::expectUnitRobust(unit);
        }
}
} // namespace
