/*
 * Checks the amp effect from the inside out: first its constant tables and the static functions
 * that read them, then whole units rendered with test signals. The AmpAtRate tests repeat at the
 * four host rates, where the unit's rate converter matters. The plain Amp tests mostly run at the
 * inner rate, which takes the converter out of the path and allows exact comparisons. Units come
 * from makeAmpAt, and some tests then change or inspect them directly.
 */
#include "EffectUnitRender.h"

#include "nord/engine/effects/NordAmpUnit.h"
#include "nord/engine/effects/detail/NordAmpTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace
{
using nordfxtest::Signal;
// The cabinet filters are evaluated at this rate, so a frequency in hertz below is relative to it
// and not to the host rate.
constexpr double kAmpInner = NordEffectUnitBase::kReferenceRate;

// Magnitude of a biquad cascade stored as (b0, b1, a1, b2, a2) per section.
double cascadeMagnitude(const float* sections, int count, double hz)
{
    // `z` stands for a delay of one sample (z to the power -1), so z * z is two samples. At 0 Hz
    // it is 1, and a section's gain becomes (b0 + b1 + b2) / (1 + a1 + a2).
    const std::complex<double> z = std::polar(1.0, -2.0 * tavreltest::kPi * hz / kAmpInner);
    std::complex<double> h = 1.0;
    for (int s = 0; s < count; ++s, sections += 5)
        h *= ((double) sections[0] + (double) sections[1] * z + (double) sections[3] * z * z)
             / (1.0 + (double) sections[2] * z + (double) sections[4] * z * z);
    return std::abs(h);
}

TEST(AmpTables, GivenRowsAreExact)
{
    EXPECT_EQ(kNordAmpPreGain[0], 0.0036652f);
    EXPECT_EQ(kNordAmpPreGain[62], 0.0692296f);
    EXPECT_EQ(kNordAmpPreGain[127], 0.6979561f);
    // Entry 128 repeats entry 127, so an interpolated read between the two has a right-hand
    // neighbour and stays flat.
    EXPECT_EQ(kNordAmpPreGain[128], kNordAmpPreGain[127]);
    EXPECT_EQ(kNordAmpPostGain[0], 0.126f);
    EXPECT_EQ(kNordAmpPostGain[62], 0.0117290f);
    EXPECT_EQ(kNordAmpPostGain[127], 0.0032963f);
    EXPECT_EQ(kNordAmpPostGain[128], kNordAmpPostGain[127]);
    // Index 512 is zero input and 512 steps lead to either end. The curve is lopsided: the
    // negative end reaches almost -1, the positive end stops at 0.3125.
    EXPECT_EQ(kNordAmpSaturation[0], -0.9999999f);
    EXPECT_EQ(kNordAmpSaturation[511], -0.0030681f);
    EXPECT_EQ(kNordAmpSaturation[512], 0.0f);
    EXPECT_EQ(kNordAmpSaturation[513], 0.0030569f);
    EXPECT_EQ(kNordAmpSaturation[1024], 0.3125f);
    EXPECT_EQ(kNordAmpToneFrequency[0], 521);
    EXPECT_EQ(kNordAmpToneFrequency[64], 21049);
    EXPECT_EQ(kNordAmpToneFrequency[127], 8388607);
    EXPECT_EQ(kNordAmpToneFrequency[128], 8388607);
    EXPECT_EQ(kNordAmpToneDampingA[0], 0.5f);
    EXPECT_EQ(kNordAmpToneDampingA[60], 0.17678f);
    EXPECT_EQ(kNordAmpToneDampingA[120], 0.0027621f);
    for (int i = 0; i <= 60; ++i)
        ASSERT_EQ(kNordAmpToneDampingB[i], 0.5f) << i;
    EXPECT_EQ(kNordAmpToneDampingB[120], 0.0077344f);
    const float tailDelays[] = { 114.0f, 114.0f, 121.0f }, tailGains[] = { 0.05823f, 0.11979f, 0.026131f };
    for (int s = 0; s < 3; ++s)
    {
        // The row layout, as the tests here read it: delay, gain, 128 head taps from index 2, two
        // zeros at 130 and 131, then from 132 the tail's 12 sections of 5 coefficients, ending
        // before index 192.
        EXPECT_EQ(kNordAmpCabinets[s][0], tailDelays[s]);
        EXPECT_EQ(kNordAmpCabinets[s][1], tailGains[s]);
        EXPECT_EQ(kNordAmpCabinets[s][130], 0.0f);
        EXPECT_EQ(kNordAmpCabinets[s][131], 0.0f);
    }
    EXPECT_EQ(kNordAmpPreampSets[2][0], 13.2473f);
    EXPECT_EQ(kNordAmpPreampSets[3][10], -3.0f);
    EXPECT_EQ(kNordAmpPreampSets[5][9], 0.661224f);
}

TEST(AmpTables, CurvesAreMonotone)
{
    // The loop stops at 127 because entry 128 equals its neighbour and would fail a strict
    // comparison.
    for (int i = 1; i <= 127; ++i)
    {
        ASSERT_GT(kNordAmpPreGain[i], kNordAmpPreGain[i - 1]) << i;
        ASSERT_LT(kNordAmpPostGain[i], kNordAmpPostGain[i - 1]) << i;
        ASSERT_GT(kNordAmpToneFrequency[i], kNordAmpToneFrequency[i - 1]) << i;
    }
    for (int i = 1; i <= 1024; ++i)
        ASSERT_GT(kNordAmpSaturation[i], kNordAmpSaturation[i - 1]) << i;
    // Bending toward its ends on both sides (no wiggle): the steps shrink.
    for (int i = 514; i <= 1024; ++i)
        ASSERT_LE(kNordAmpSaturation[i] - kNordAmpSaturation[i - 1], kNordAmpSaturation[i - 1] - kNordAmpSaturation[i - 2] + 1e-7f) << i;
    for (int i = 1; i <= 120; ++i)
    {
        ASSERT_LT(kNordAmpToneDampingA[i], kNordAmpToneDampingA[i - 1]) << i;
        // Table B stays at 0.5 up to index 60, so a strict fall can be asked of it from 61 on,
        // while A falls from the first step.
        if (i > 60)
        {
            ASSERT_LT(kNordAmpToneDampingB[i], kNordAmpToneDampingB[i - 1]) << i;
        }
    }
}

// Each cabinet's head and tail peak at a magnitude of 1, and every tail
// section is stable.
TEST(AmpTables, CabinetsAreNormalisedAndStable)
{
    for (int s = 0; s < 3; ++s)
    {
        const float* tail = kNordAmpCabinets[s] + 132;
        double tailPeak = 0.0, headPeak = 0.0, headAt1k = 0.0;
        for (int k = 0; k <= 400; ++k)
        {
            // A logarithmic sweep: k = 0 gives 10 Hz, k = 400 gives half the inner rate, and k =
            // 200 gives their geometric mean. Low and high octaves thus get equally many points.
            const double hz = 10.0 * std::pow(kAmpInner / 2.0 / 10.0, k / 400.0);
            tailPeak = std::max(tailPeak, cascadeMagnitude(tail, 12, hz));
            std::complex<double> head = 0.0;
            for (int t = 0; t < 128; ++t)
                head += (double) kNordAmpCabinets[s][2 + t] * std::polar(1.0, -2.0 * tavreltest::kPi * hz / kAmpInner * t);
            headPeak = std::max(headPeak, std::abs(head));
            // No sweep point need fall on 1000 Hz exactly, so the last one within 30 Hz is kept.
            // If none matched, headAt1k would stay 0 and the check below would fail.
            if (std::abs(hz - 1000.0) < 30.0)
                headAt1k = std::abs(head);
        }
        EXPECT_NEAR(tailPeak, 1.0, 0.01) << s;
        EXPECT_NEAR(headPeak, 1.0, 0.01) << s;
        EXPECT_GT(headAt1k, 0.3) << s; // a speaker passes the middle
        for (int q = 0; q < 12; ++q)
        {
            // For 1 + a1 z + a2 z^2 both poles lie inside the unit circle exactly when these two
            // conditions hold. With a1 = -1.9, a2 = 0.95 passes (1.9 < 1.95), but a2 = 0.89 fails
            // (1.9 > 1.89) and the section would grow without end.
            const float a1 = tail[q * 5 + 2], a2 = tail[q * 5 + 4];
            EXPECT_LT(a2, 1.0f);
            EXPECT_LT(std::abs(a1), 1.0f + a2);
        }
    }
}

TEST(AmpTables, ReadsInterpolate)
{
    EXPECT_EQ(NordAmpUnit::saturate(0.0f), 0.0f);
    EXPECT_EQ(NordAmpUnit::saturate(1.0f / 512.0f), 0.0030569f);
    EXPECT_EQ(NordAmpUnit::saturate(-1.0f / 512.0f), -0.0030681f);
    // Beyond +-1 the input is limited to +-0.9999999 first.
    EXPECT_EQ(NordAmpUnit::saturate(50.0f), NordAmpUnit::saturate(0.9999999f));
    // The limit sits just inside the table's end, so a full-scale read still interpolates
    // slightly. That is why the +-1 checks below allow a small tolerance.
    EXPECT_EQ(NordAmpUnit::saturate(-50.0f), NordAmpUnit::saturate(-0.9999999f));
    EXPECT_NEAR(NordAmpUnit::saturate(-1.0f), -0.9999999f, 1e-5f);
    EXPECT_NEAR(NordAmpUnit::saturate(1.0f), 0.3125f, 1e-4f);
    EXPECT_EQ(NordAmpUnit::preGainTable(0.0f), 0.0036652f);
    EXPECT_EQ(NordAmpUnit::postGainTable(1.0f), 0.0032963f);
    // The gain readers take 0..1 and scale it by 128: 62.5 / 128 lands halfway between entries 62
    // and 63, which gives their mean.
    EXPECT_FLOAT_EQ(NordAmpUnit::preGainTable(62.5f / 128.0f), (0.0692296f + kNordAmpPreGain[63]) / 2.0f);
    // The tone reader takes a table index instead, holds it to 127, and divides the integer entry
    // by 2^23, so even the top entry stays just below 1.
    EXPECT_EQ(NordAmpUnit::toneFrequencyAt(0.0f), 521.0f / 8388608.0f);
    EXPECT_EQ(NordAmpUnit::toneFrequencyAt(127.0f), 8388607.0f / 8388608.0f);
    EXPECT_EQ(NordAmpUnit::toneFrequencyAt(500.0f), 8388607.0f / 8388608.0f);
}

class AmpAtRate : public ::testing::TestWithParam<double>
{
};

// Settings are applied before prepare, so rendering starts from them. The bit-exact test below
// compares from the very first sample and depends on that.
NordAmpUnit makeAmpAt(double rate, int type, float drive, float position = 64.0f, float gainIndex = 0.0f)
{
    NordAmpUnit amp;
    amp.setParameters(type, drive, position, gainIndex);
    amp.prepare(rate);
    return amp;
}

// Drive 0 on the plain drive types: the wrapper's band-limited path only, a
// sine keeps its level; types 0 and 7 are the same.
TEST_P(AmpAtRate, DriveZeroPassesTheSignal)
{
    const double rate = GetParam();
    for (Signal s : { Signal::impulse, Signal::sine, Signal::noise })
    {
        const auto in = nordfxtest::makeSignal(s, rate, (size_t) (rate / 4));
        auto a0 = makeAmpAt(rate, 0, 0.0f), a7 = makeAmpAt(rate, 7, 0.0f);
        const auto out0 = nordfxtest::render(a0, in), out7 = nordfxtest::render(a7, in);
        ASSERT_EQ(out0.left, out7.left);
        ASSERT_EQ(out0.right, out7.right);
        if (s == Signal::sine)
        {
            // Skipping the first tenth of a second keeps the start-up out of the level. The 0.15 s
            // that remain hold 66 cycles of 440 Hz.
            const auto from = (size_t) (rate / 10);
            EXPECT_NEAR(tavreltest::rms(out0.left, from) / tavreltest::rms(in.left, from), 1.0, 0.01);
        }
        if (s == Signal::impulse)
        {
            // The impulse, band-limited and delayed: its area stays 1.
            double area = 0.0;
            // The sum of an impulse response is the gain at 0 Hz, whatever the delay or spread.
            for (float v : out0.left)
                area += v;
            EXPECT_NEAR(area, 1.0, 0.01);
        }
    }
}

// Full drive distorts: a 440 Hz sine comes out with its level bounded and
// harmonics added; every type is heard changed and its tail dies away.
TEST_P(AmpAtRate, DriveChangesTheSoundAndTailsEnd)
{
    const double rate = GetParam();
    // The sine lasts 0.5 s and silence follows. At 48000 Hz that is 72000 samples: silence from
    // 24000, difference taken over 4800 to 23999, tail judged from 62400, after 0.8 s without
    // input.
    const auto n = (size_t) (rate * 1.5);
    for (int type = 0; type <= 9; ++type)
    {
        auto amp = makeAmpAt(rate, type, 1.0f, 90.0f, 40.0f);
        auto in = nordfxtest::makeSignal(Signal::sine, rate, n);
        for (size_t i = (size_t) (rate / 2); i < n; ++i)
            in.left[i] = in.right[i] = 0.0f;
        // render works on a copy, so `in` keeps the dry signal for the difference below.
        const auto out = nordfxtest::render(amp, in);
        ASSERT_TRUE(std::all_of(out.left.begin(), out.left.end(), [](float v) { return std::isfinite(v); }));
        EXPECT_LE(nordfxtest::peakAbs(out.left), 3.5f) << type;
        // Changed: the difference to the input is large compared with it.
        double diff = 0.0;
        for (size_t i = (size_t) (rate / 10); i < (size_t) (rate / 2); ++i)
            diff += std::pow(out.left[i] - in.left[i], 2.0);
        EXPECT_GT(std::sqrt(diff / (rate * 0.4)), 0.05) << type;
        EXPECT_LT(nordfxtest::peakAbs(out.left, (size_t) (rate * 1.3)), 1e-5f) << type;
    }
}

TEST_P(AmpAtRate, RobustAtExtremeSettings)
{
    const double rate = GetParam();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int type : { 0, 3, 6, 8, 9 })
        for (float drive : { 0.0f, 1.0f, nan, 1e9f })
        {
            // Drive 1 is paired with the upper extremes of position and gain index, the other
            // drives with the lower ones. NaN compares unequal to 1, so it takes the lower pair
            // too.
            auto amp = makeAmpAt(rate, type, drive, drive == 1.0f ? 127.0f : 0.0f, drive == 1.0f ? 60.0f : -60.0f);
            nordfxtest::expectUnitRobust(amp);
        }
}

INSTANTIATE_TEST_SUITE_P(Rates, AmpAtRate, ::testing::ValuesIn(nordfxtest::kRates));

// At the inner rate the wrapper is bypassed: no latency, and at drive 0 the
// drive stage gives back its input bit for bit.
TEST(Amp, AtTheInnerRateDriveZeroIsBitTransparent)
{
    auto amp = makeAmpAt(kAmpInner, 7, 0.0f);
    EXPECT_TRUE(amp.converter.bypass);
    const auto in = nordfxtest::makeSignal(Signal::noise, kAmpInner, 20000);
    const auto out = nordfxtest::render(amp, in);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
    EXPECT_EQ(amp.controlDecimation, 4);
    EXPECT_EQ(amp.controlStep, 1.0);
}

// The drive stage never leaves +-3, whatever comes in.
TEST(Amp, DriveStageOutputStaysWithinThree)
{
    auto amp = makeAmpAt(kAmpInner, 0, 1.0f);
    auto in = nordfxtest::makeSignal(Signal::noise, kAmpInner, 20000);
    for (auto& v : in.left)
        v *= 1000.0f;
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        float l = in.left[i], r = 0.0f;
        // Calls the inner stage directly, without the converter, and feeds silence to the right
        // channel.
        amp.processInternal(l, r);
        // Takes the dry share out of the output so that the bound applies to the driven part
        // alone. The second term of the limit is room for rounding: an input of 500 adds 0.0005.
        const float wetPart = l - in.left[i] * (1.0f - amp.wetMix);
        ASSERT_LE(std::abs(wetPart), 3.0f * amp.wetMix * 1.0001f + std::abs(in.left[i]) * 1e-6f) << i;
    }
    // With a mix of 0 the bound above would hold for a plain pass-through, so this confirms that
    // the driven signal was what got measured.
    EXPECT_EQ(amp.wetMix, 1.0f);
}

// Drive 0 on an amp model: the preamp still filters (both voicings, the
// blockers) and the cabinet shapes the sound, and changing the cabinet in the
// middle of a note gives no burst.
TEST(Amp, CabinetChangeMidStreamHasNoBurst)
{
    auto amp = makeAmpAt(48000.0, 1, 0.3f);
    const auto in = nordfxtest::makeSignal(Signal::sine, 48000.0, 48000);
    tavreltest::Stereo out = in;
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        // No prepare here: the new type must take over while the filters and delay lines still
        // hold the old sound.
        if (i == 24000)
            amp.setParameters(5, 0.3f, 64.0f, 0.0f);
        amp.process(out.left[i], out.right[i]);
    }
    // Steady level of the old cabinet, then of the new one, then the 2000 samples (about 42 ms)
    // right after the change. The louder steady level is the yardstick, since the two cabinets may
    // differ in level.
    const float before = nordfxtest::peakAbs(out.left, 12000, 24000);
    const float after = nordfxtest::peakAbs(out.left, 36000, 48000);
    const float around = nordfxtest::peakAbs(out.left, 24000, 26000);
    EXPECT_GT(before, 0.0f);
    EXPECT_LE(around, 1.5f * std::max(before, after));
}
} // namespace
