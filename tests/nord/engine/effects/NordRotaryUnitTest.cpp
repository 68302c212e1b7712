/*
 * Checks the rotary speaker unit on three levels: its constant tables, the motion of its two
 * rotors, and the audio it renders. A helper builds a ready unit, and the tests then read and
 * write its fields directly. The motion tests call advance() without any audio, so rotor state can
 * be compared exactly after a known number of steps. The audio tests go through the shared render
 * helpers at several host rates, except the last, which feeds inner blocks by hand.
 */
#include "EffectUnitRender.h"

#include "nord/engine/effects/NordRotaryUnit.h"
#include "nord/engine/effects/detail/NordRotaryTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using nordfxtest::Signal;

// Order matters here: the engage fields are written after reset() so that it cannot overwrite
// them. Position 0.5 is the fully engaged end and -0.5 the fully dry end, so a unit starts settled
// at one end instead of in the middle of a fade.
NordRotaryUnit makeRotary(double rate, int speed, bool engaged = true, float drive = 0.0f, bool close = true)
{
    NordRotaryUnit u;
    u.prepare(rate);
    u.driveTarget[0] = u.driveTarget[1] = drive;
    u.micTarget = close ? 1.0f : 0.0f;
    u.reset();
    u.engageStep = engaged ? 0.01f : -0.01f;
    u.engagePosition = engaged ? 0.5f : -0.5f;
    u.setSpeed(speed);
    return u;
}

TEST(RotaryTables, RowsCloseTheTurnAndStayInTheirRanges)
{
    // Minimum and maximum of every fourth horn row. Each pair spans the same 31.1, so the four
    // rows differ in offset but not in swing.
    const float hornRanges[4][2] = { { 0.0f, 31.1f }, { 31.5f, 62.6f }, { 32.3f, 63.4f }, { 41.8f, 72.9f } };
    for (int p = 0; p < 4; ++p)
    {
        const float* d = kNordRotaryHornRows[p * 4];
        EXPECT_NEAR(*std::min_element(d, d + 65), hornRanges[p][0], 0.01f) << p;
        EXPECT_NEAR(*std::max_element(d, d + 65), hornRanges[p][1], 0.01f) << p;
    }
    EXPECT_NEAR(*std::max_element(kNordRotaryHornRows[1], kNordRotaryHornRows[1] + 65), 1.0f, 1e-6f);
    EXPECT_NEAR(*std::max_element(kNordRotaryHornRows[2], kNordRotaryHornRows[2] + 65), 0.659f, 1e-6f);
    EXPECT_NEAR(*std::max_element(kNordRotaryHornRows[3], kNordRotaryHornRows[3] + 65), 0.251f, 1e-6f);
    const float drumRanges[7][2] = { { 12.1f, 42.6f }, { 142.6f, 185.4f }, { 117.8f, 120.2f }, { 0.375f, 1.0f },
                                     { 0.0f, 0.992f }, { 0.523f, 0.703f }, { 0.0f, 1.0f } };
    for (int r = 0; r < 7; ++r)
    {
        const float* d = kNordRotaryDrumRows[r];
        EXPECT_NEAR(*std::min_element(d, d + 65), drumRanges[r][0], 1e-4f) << r;
        EXPECT_NEAR(*std::max_element(d, d + 65), drumRanges[r][1], 1e-4f) << r;
        // Entry 64 repeats entry 0, which makes 65 points one closed turn; any difference would be
        // a jump at the wrap.
        EXPECT_EQ(d[64], d[0]) << r;
    }
    for (int i = 1; i <= 1024; ++i)
        ASSERT_GT(kNordRotarySaturation[i], kNordRotarySaturation[i - 1]);
    // Odd symmetry around entry 512. At i = 0 the entry must equal its own negative, which forces
    // the centre to zero.
    for (int i = 0; i <= 512; ++i)
        ASSERT_EQ(kNordRotarySaturation[512 + i], -kNordRotarySaturation[512 - i]);
    for (int p = 0; p <= 64; ++p)
    {
        // Weights that sum to 1 pass a constant input at unit gain at each of the 65 positions.
        float sum = 0.0f;
        for (float k : kNordRotaryHornKernel[p])
            sum += k;
        ASSERT_NEAR(sum, 1.0f, 1e-5f);
    }
}

// Speed 127 glides to 7.0 Hz (horn) and 6.5 Hz (drum); 65 is the slow
// speeds plus 1/63 of the range; the horn's glide takes about a second and
// the drum's about six.
TEST(Rotary, SpeedsGlideToTheirTargets)
{
    // advance() counts blocks of two inner samples, so 1200 of them last 1200 / 21701.17 s, or
    // 55.3 ms: one glide step.
    auto u = makeRotary(48000.0, 64);
    u.advance(1200 * 30);
    EXPECT_DOUBLE_EQ(u.horn.current, 0.8);
    EXPECT_DOUBLE_EQ(u.drum.current, 0.73);
    u.setSpeed(127);
    u.advance(1200 * 18);
    EXPECT_LT(u.horn.current, 7.0);
    u.advance(1200);
    EXPECT_DOUBLE_EQ(u.horn.current, 7.0); // 19 steps of 55.3 ms
    // The drum has already moved during the horn's 19 steps, so 19 + 96 + 1 gives its 116.
    u.advance(1200 * 96);
    EXPECT_LT(u.drum.current, 6.5);
    u.advance(1200);
    EXPECT_DOUBLE_EQ(u.drum.current, 6.5); // 116 steps
    u.setSpeed(65);
    EXPECT_DOUBLE_EQ(u.horn.target, 0.8 + 6.2 / 63.0);
    EXPECT_DOUBLE_EQ(u.drum.target, 0.73 + 5.77 / 63.0);
    // The horn turns 7 times a second: its increment per block of two
    // samples at 43402.34375 Hz.
    u.setSpeed(127);
    u.advance(1200 * 30);
    // The casts bind before the shift: 7.0 * 8388607 / 11025 truncates to 5326, and shifted by 8
    // that is 1363456. Per block this turns the 32-bit phase at about 6.89 Hz, hence the wide
    // tolerance on the next check.
    EXPECT_EQ(u.hornIncrement, (std::uint32_t) (std::int64_t) (7.0 * 0x7FFFFF / 11025.0) << 8);
    EXPECT_NEAR(u.hornIncrement * 21701.171875 / 4294967296.0, 7.0, 0.15);
}

// Stop at an angle: both rotors slow down, creep and stop exactly there.
TEST(Rotary, StopsAtTheChosenAngle)
{
    auto u = makeRotary(48000.0, 127);
    u.setStopMode(2);
    u.advance(1200 * 150);
    u.envelope = 1.0f; // playing: approach instead of jumping
    u.setSpeed(0);
    EXPECT_EQ(u.horn.mode, 1);
    // The cap of 400 steps turns a rotor that never settles into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 400 && (u.horn.current > 0.0 || u.drum.current > 0.0 || u.horn.mode || u.drum.mode); ++i)
        u.advance(1200);
    EXPECT_EQ(u.horn.current, 0.0);
    EXPECT_EQ(u.drum.current, 0.0);
    // A full turn is 2^32, so 72 << 25 is 72/128 of a turn, or 202.5 degrees.
    EXPECT_EQ(u.hornPhase, 72u << 25);
    EXPECT_EQ(u.drumPhase, 72u << 25);
}

// Free stop: the rotors brake to a standstill wherever they are.
TEST(Rotary, FreeStopBrakesToStandstill)
{
    auto u = makeRotary(48000.0, 127);
    u.advance(1200 * 150);
    u.setSpeed(0);
    u.advance(1200 * 2000);
    EXPECT_EQ(u.horn.current, 0.0);
    EXPECT_EQ(u.drum.current, 0.0);
    // No angle is prescribed in this mode, so the test only requires that the phase no longer
    // moves.
    const auto phase = u.hornPhase;
    u.advance(1200 * 10);
    EXPECT_EQ(u.hornPhase, phase);
}

class RotaryAtRate : public ::testing::TestWithParam<double>
{
};

// Disengaged, the unit passes the dry signal (through the band-limited
// wrapper); engaged, the sound is changed and moves; tails end.
TEST_P(RotaryAtRate, DryWhenOffChangedWhenOnTailsEnd)
{
    const double rate = GetParam();
    for (Signal s : { Signal::impulse, Signal::sine, Signal::noise })
    {
        const auto in = nordfxtest::makeSignal(s, rate, (size_t) (rate / 2));
        auto off = makeRotary(rate, 127, false);
        const auto dry = nordfxtest::render(off, in);
        if (s == Signal::sine)
        {
            // The mono sum of the test sine's opposite channels is silence.
            EXPECT_LT(nordfxtest::peakAbs(dry.left, 0, dry.left.size()), 1e-6f);
        }
    }
    {
        // Equal channels survive the mono sum, so the dry level can be compared with the input;
        // the first tenth of a second is left out as settling time.
        auto mono = nordfxtest::makeSignal(Signal::sine, rate, (size_t) (rate / 2));
        mono.right = mono.left;
        auto off = makeRotary(rate, 127, false);
        const auto dry = nordfxtest::render(off, mono);
        const auto from = (size_t) (rate / 10);
        EXPECT_NEAR(tavreltest::rms(dry.left, from) / tavreltest::rms(mono.left, from), 1.0, 0.01);
        EXPECT_EQ(dry.left, dry.right);
    }
    auto sine = nordfxtest::makeSignal(Signal::sine, rate, (size_t) (rate * 2));
    sine.right = sine.left;
    // The second half is silent: the level is measured from 0.5 to 1 s, the tail from 1.8 s, 0.8 s
    // after the input ends.
    for (size_t i = (size_t) rate; i < sine.left.size(); ++i)
        sine.left[i] = sine.right[i] = 0.0f;
    auto on = makeRotary(rate, 127, true);
    const auto wet = nordfxtest::render(on, sine);
    const float level = nordfxtest::peakAbs(wet.left, (size_t) (rate / 2), (size_t) rate);
    EXPECT_GT(level, 0.01f);
    EXPECT_LT(level, 4.0f);
    EXPECT_NE(wet.left, wet.right);
    EXPECT_LT(nordfxtest::peakAbs(wet.left, (size_t) (rate * 1.8), wet.left.size()), 1e-5f);
}

TEST_P(RotaryAtRate, RobustAtExtremeSettings)
{
    const double rate = GetParam();
    for (auto [speed, drive, close] : { std::tuple { 127, 1.0f, true }, std::tuple { 0, 0.0f, false },
                                        std::tuple { 64, std::numeric_limits<float>::quiet_NaN(), true } })
    {
        // NaN is unequal to itself, so the third case reaches the helper with drive 0.
        auto u = makeRotary(rate, speed, true, drive == drive ? drive : 0.0f, close);
        nordfxtest::expectUnitRobust(u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, RotaryAtRate, ::testing::ValuesIn(nordfxtest::kRates));

// Switching off fades the effect out over 100 blocks of two inner samples.
TEST(Rotary, DisengagingFadesToDry)
{
    // At this rate the converter is bypassed, so processBlock() can be fed directly and the output
    // compared exactly.
    auto u = makeRotary(NordEffectUnitBase::kHalfReferenceRate, 127, true);
    EXPECT_TRUE(u.converter.bypass);
    u.engageStep = -0.01f;
    float in[2] = { 0.25f, 0.25f }, out[2][2];
    // 100 steps of -0.01 lead from 0.5 to -0.5; the tolerance absorbs accumulated float rounding.
    for (int block = 0; block < 100; ++block)
        u.processBlock(in, out);
    EXPECT_NEAR(u.engagePosition, -0.5f, 1e-5f);
    for (int block = 0; block < 400; ++block)
        u.processBlock(in, out);
    EXPECT_EQ(out[1][0], 0.25f);
    EXPECT_EQ(out[1][1], 0.25f);
}
} // namespace
