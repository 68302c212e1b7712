/*
 * Checks the arithmetic that the effect units share: the control-rate timing set up by prepare,
 * the oscillator shapes, the coefficient warps and the 16-bit sample code. The timing tests call
 * prepare first, because the decimation, step, smoothing and rate ratio it derives feed
 * controlTick, incrementPerTick and the warps. Two rates anchor the expected values: 21701.171875
 * Hz for the nominal control tick and four times that, 86804.6875 Hz, for the coefficients. Tests
 * ask for exact equality where a result must be bit-identical and otherwise use a bound tied to
 * rounding.
 */
#include "nord/engine/effects/NordCompactSample.h"
#include "nord/engine/effects/NordEffectUnitBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct HeaderCase
{
    double rate, expectedRate;
    int decimation;
};

class UnitHeaderPrepare : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(UnitHeaderPrepare, DecimationStepAndSmoothingFollowTheRate)
{
    const auto c = GetParam();
    NordEffectUnitBase h;
    // A stale count from before prepare must not delay the first control step, hence the nonzero
    // start.
    h.controlCounter = 5;
    h.prepare(c.rate);
    EXPECT_EQ(h.sampleRate, c.expectedRate);
    EXPECT_EQ(h.controlDecimation, c.decimation);
    EXPECT_EQ(h.controlCounter, 0);
    // The step is the length of a control interval in nominal ticks: 2 samples at 48000 Hz give
    // about 0.904, 9 samples at 192000 Hz about 1.017.
    EXPECT_DOUBLE_EQ(h.controlStep, c.decimation * 21701.171875 / c.expectedRate);
    EXPECT_FLOAT_EQ(h.rateRatio, (float) (c.expectedRate / 86804.6875));
    EXPECT_FLOAT_EQ(h.smoothing, (float) std::pow((double) 0.99078f, h.controlStep));
    // The smoothing per second is the same at every rate: 0.99078 per nominal tick.
    const double perSecond = std::pow((double) h.smoothing, c.expectedRate / c.decimation);
    // The tolerance is relative because the expected value is near 1e-87; a fixed one would accept
    // practically anything.
    EXPECT_NEAR(perSecond, std::pow(0.99078, 21701.171875), 1e-2 * perSecond);
}

// The decimation is the rate over 21701.171875, rounded to nearest and held to 16 at most: 192000
// gives 8.85, so 9, while 1.0e6 would give 46. The 999 Hz case is replaced by 48000.
INSTANTIATE_TEST_SUITE_P(Rates, UnitHeaderPrepare,
                         ::testing::Values(HeaderCase { 44100.0, 44100.0, 2 }, HeaderCase { 48000.0, 48000.0, 2 },
                                           HeaderCase { 96000.0, 96000.0, 4 }, HeaderCase { 192000.0, 192000.0, 9 },
                                           HeaderCase { 999.0, 48000.0, 2 }, HeaderCase { 348000.0, 348000.0, 16 },
                                           HeaderCase { 1.0e6, 1.0e6, 16 }, HeaderCase { 21701.171875, 21701.171875, 1 }));

TEST(UnitHeader, NaNRateIsTakenAs48kAndOneNominalTickKeepsTheSmoothingExact)
{
    NordEffectUnitBase h;
    h.prepare(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(h.sampleRate, 48000.0);
    h.prepare(43402.34375); // two samples of exactly one nominal tick
    EXPECT_EQ(h.controlStep, 1.0);
    EXPECT_EQ(h.smoothing, 0.99078f);
}

TEST(UnitHeader, ControlStepRunsOnTheFirstSampleAndEveryDecimation)
{
    NordEffectUnitBase h;
    h.prepare(96000.0);
    std::vector<int> ticks;
    for (int i = 0; i < 13; ++i)
        if (h.controlTick())
            ticks.push_back(i);
    EXPECT_EQ(ticks, (std::vector<int> { 0, 4, 8, 12 }));
}

TEST(UnitHeader, OscillatorIncrementDoesNotDependOnTheHostRate)
{
    // 1 Hz for 10 s: 10 cycles of 2^32 at every rate, within the truncation.
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        NordEffectUnitBase h;
        h.prepare(rate);
        const std::uint32_t inc = h.incrementPerTick(nordlfo::kIncrementPerHz);
        const double ticks = 10.0 * rate / h.controlDecimation;
        // Truncation loses less than one unit per tick. At 48000 Hz that is 240000 ticks, so under
        // 240000 / 2^32, or 5.6e-5 cycles, which fits within 1e-4.
        EXPECT_NEAR((double) inc * ticks / 4294967296.0, 10.0, 1e-4) << rate;
    }
    EXPECT_NEAR(nordlfo::kIncrementPerHz, 197914.07, 0.005);
}

TEST(Lfo, TriangleAndSineShape)
{
    EXPECT_EQ(nordlfo::triangle(0u), 0.0f);
    EXPECT_EQ(nordlfo::triangle(0x80000000u), 1.0f);
    EXPECT_FLOAT_EQ(nordlfo::triangle(0x40000000u), 0.5f);
    EXPECT_FLOAT_EQ(nordlfo::triangle(0xC0000000u), 0.5f);
    EXPECT_NEAR(nordlfo::sineShape(0x80000000u), 0.999997f, 1e-6f);
    EXPECT_NEAR(nordlfo::sineShape(0u), -0.999997f, 1e-6f);
    for (int i = -100; i <= 100; ++i)
    {
        const double t = i / 100.0;
        EXPECT_NEAR(nordlfo::sineOf((float) t), std::sin(3.14159265358979 * t / 2.0), 1e-4) << t;
    }
}

TEST(CoefficientWarp, ReferenceRateReturnsTheInputBitIdentical)
{
    NordEffectUnitBase h;
    h.prepare(86804.6875);
    // At this rate the ratio is 1, and exact equality means that not even a rounding error from
    // the trigonometry may reach the coefficient.
    for (float c : { -0.93f, -0.1234567f, 0.0f, 0.3f, 0.987654f })
    {
        EXPECT_EQ(h.warpAllpassCoefficient(c), c);
        EXPECT_EQ(h.warpSineCoefficient(c), c);
        EXPECT_EQ(h.warpTangentCoefficient(c), c);
    }
}

TEST(CoefficientWarp, AllpassKeepsItsCornerFrequencyInHertz)
{
    // c = (1 - tan w) / (1 + tan w) with w = pi f / rate (the bilinear corner).
    const double pi = 3.14159265358979323846;
    auto coefficient = [pi](double hz, double rate) {
        const double t = std::tan(pi * hz / rate);
        return (1.0 - t) / (1.0 + t);
    };
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        NordEffectUnitBase h;
        h.prepare(rate);
        // For 1000 Hz the input is about 0.930 at the reference rate and the warped result about
        // 0.877 at 48000 Hz.
        for (double hz : { 100.0, 1000.0, 5000.0 })
            EXPECT_NEAR(h.warpAllpassCoefficient((float) coefficient(hz, 86804.6875)), coefficient(hz, rate), 2e-6)
                << rate << " " << hz;
    }
}

TEST(CompactSample, WorkedValues)
{
    // The code holds a sign bit, 4 exponent bits and 11 fraction bits. Inputs below half the
    // smallest step of 2^-17 become 0, without a sign even when negative.
    EXPECT_EQ(encodeCompactSample(1e-6f), 0);
    EXPECT_EQ(encodeCompactSample(-1e-6f), 0);
    EXPECT_EQ(encodeCompactSample(1000.0f), 0x7FFF);
    // Exponent field 1 with fraction 0 is 2^-6. Field 0 has no implied leading one and counts
    // plain steps of 2^-17, so 2047 sits just below this value.
    EXPECT_EQ(decodeCompactSample(0x8800), -0.015625f);
    EXPECT_EQ(decodeCompactSample(2047), 2047.0f * std::ldexp(1.0f, -17));
    EXPECT_EQ(decodeCompactSample(0x7FFF), 511.875f);
    EXPECT_EQ(decodeCompactSample(1), std::ldexp(1.0f, -17));
    EXPECT_EQ(encodeCompactSample(std::numeric_limits<float>::infinity()), 0x7FFF);
    EXPECT_EQ(encodeCompactSample(-std::numeric_limits<float>::infinity()), 0xFFFF);
    EXPECT_EQ(decodeCompactSample(encodeCompactSample(std::numeric_limits<float>::quiet_NaN())), 511.875f);
    EXPECT_EQ(encodeCompactSample(0.5f), encodeCompactSample(0.5f + std::ldexp(1.0f, -13))); // tie to even: down
    EXPECT_EQ(encodeCompactSample(0.5f) + 2, encodeCompactSample(0.5f + 3.0f * std::ldexp(1.0f, -13))); // tie: up
}

TEST(CompactSample, EveryCodeSurvivesARoundTrip)
{
    // The counter is wider than the code, since a 16-bit one would wrap at 0xFFFF and never end
    // the loop.
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code)
    {
        const std::uint16_t expected = code == 0x8000 ? 0 : (std::uint16_t) code; // -0 comes back as +0
        ASSERT_EQ(encodeCompactSample(decodeCompactSample((std::uint16_t) code)), expected) << code;
    }
}

TEST(CompactSample, ErrorStaysWithinHalfAStep)
{
    // Relative error at most 2^-12 above 2^-6, absolute at most 2^-18 below.
    for (int i = 0; i < 200000; ++i)
    {
        // Sweeps 1000 fractions over exponents -17 to 7 with alternating sign; i = 16500 gives 1.5
        // * 2^-1 = 0.75.
        const float x = (float) std::ldexp(1.0 + (i % 1000) / 1000.0, (i / 1000) % 25 - 17) * ((i & 1) ? -1.0f : 1.0f);
        if (std::abs(x) > 511.0f)
            continue;
        const float y = decodeCompactSample(encodeCompactSample(x));
        // The two bounds meet at 2^-6, where 2^-6 * 2^-12 is 2^-18.
        const double tolerance = std::max(std::abs((double) x) * std::ldexp(1.0, -12), std::ldexp(1.0, -18));
        ASSERT_LE(std::abs((double) y - x), tolerance) << x;
    }
}
} // namespace
