// The three-band EQ measured from its response: the corner of each band is found
// on the impulse response's spectrum (the shelves' half-gain points, the peak's
// maximum) and compared with 120, 850 and 5000 Hz (2400 Hz at 8 kHz). Gains that
// return to 0 clear the filters once and then pass audio bit for bit.
#include "engine/voice/ThreeBandEq.h"
#include "support/DspRobustness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double kEqTwoPi = juce::MathConstants<double>::twoPi;

// Impulse response of the EQ prepared at `rate` with the given gains.
std::vector<float> impulseResponse(double rate, float low, float mid, float high, int length = 1 << 16)
{
    auto eq = std::make_unique<ThreeBandEq>();
    eq->prepare(rate, low, mid, high);
    std::vector<float> h((size_t) length, 0.0f);
    h[0] = 1.0f;
    const int block = 4096;
    for (int start = 0; start < length; start += block)
    {
        float* p = h.data() + start;
        juce::AudioBuffer<float> view(&p, 1, juce::jmin(block, length - start));
        eq->process(view, view.getNumSamples(), low, mid, high);
    }
    return h;
}

// |H(f)| in dB by direct evaluation of the impulse response's transform.
double responseDb(const std::vector<float>& h, double rate, double hz)
{
    std::complex<double> sum = 0.0;
    const double w = kEqTwoPi * hz / rate;
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar(1.0, -w * (double) n);
    return 20.0 * std::log10(std::abs(sum));
}

// The frequency between lo and hi (log bisection) where the response crosses `db`.
double crossing(const std::vector<float>& h, double rate, double lo, double hi, double db)
{
    const bool risingAtLo = responseDb(h, rate, lo) < db;
    for (int i = 0; i < 40; ++i)
    {
        const double mid = std::sqrt(lo * hi);
        if ((responseDb(h, rate, mid) < db) == risingAtLo)
            lo = mid;
        else
            hi = mid;
    }
    return std::sqrt(lo * hi);
}

// The frequency of the response's maximum between lo and hi (golden section).
double peakFrequency(const std::vector<float>& h, double rate, double lo, double hi)
{
    double a = std::log(lo), b = std::log(hi);
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 60; ++i)
    {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (responseDb(h, rate, std::exp(c)) > responseDb(h, rate, std::exp(d)))
            b = d;
        else
            a = c;
    }
    return std::exp((a + b) / 2.0);
}

struct CornerCase
{
    double rate, low, mid, high;
};
} // namespace

class ThreeBandEqCorners : public ::testing::TestWithParam<CornerCase>
{
};

TEST_P(ThreeBandEqCorners, MeasuredFromTheResponse)
{
    const auto c = GetParam();
    const double nyquist = c.rate / 2.0;
    // Low shelf +12 dB: half gain (6 dB) at its corner.
    {
        const auto h = impulseResponse(c.rate, 12.0f, 0.0f, 0.0f);
        EXPECT_NEAR(responseDb(h, c.rate, 10.0), 12.0, 0.3);
        EXPECT_NEAR(crossing(h, c.rate, 10.0, nyquist * 0.9, 6.0) / c.low, 1.0, 0.02) << c.rate;
    }
    // Peak +12 dB: maximum at its centre, with the full gain.
    {
        const auto h = impulseResponse(c.rate, 0.0f, 12.0f, 0.0f);
        EXPECT_NEAR(peakFrequency(h, c.rate, 100.0, nyquist * 0.9) / c.mid, 1.0, 0.02) << c.rate;
        EXPECT_NEAR(responseDb(h, c.rate, c.mid), 12.0, 0.05);
    }
    // High shelf -12 dB: half cut (-6 dB) at its corner.
    {
        const auto h = impulseResponse(c.rate, 0.0f, 0.0f, -12.0f);
        EXPECT_NEAR(responseDb(h, c.rate, 20.0), 0.0, 0.1);
        EXPECT_NEAR(crossing(h, c.rate, 100.0, nyquist * 0.999, -6.0) / c.high, 1.0, 0.02) << c.rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ThreeBandEqCorners,
                         ::testing::Values(CornerCase { 48000.0, 120.0, 850.0, 5000.0 },
                                           CornerCase { 8000.0, 120.0, 850.0, 2400.0 },
                                           CornerCase { 96000.0, 120.0, 850.0, 5000.0 }));

TEST(ThreeBandEq, GainsAreClampedToTwelveDb)
{
    const auto h = impulseResponse(48000.0, 30.0f, 0.0f, 0.0f);
    EXPECT_NEAR(responseDb(h, 48000.0, 10.0), 12.0, 0.3);
    const auto nan = impulseResponse(48000.0, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
    EXPECT_EQ(nan[0], 1.0f);
    for (size_t i = 1; i < 64; ++i)
        EXPECT_EQ(nan[i], 0.0f);
    EXPECT_EQ(ThreeBandEq::sanitise(-40.0f), -12.0f);
    EXPECT_EQ(ThreeBandEq::sanitise(std::numeric_limits<float>::infinity()), 0.0f);
}

TEST(ThreeBandEq, GainsBackToZeroPassAudioBitForBit)
{
    for (int block : { 1, 16, 100, 512 })
    {
        auto eq = std::make_unique<ThreeBandEq>();
        eq->prepare(48000.0, 0.0f, 0.0f, 0.0f);
        EXPECT_FALSE(eq->isActive());
        juce::AudioBuffer<float> b(2, block), ref(2, block);
        juce::Random rng(4);
        auto noise = [&] {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    b.setSample(ch, i, rng.nextFloat() - 0.5f);
            ref.makeCopyOf(b);
        };
        // Flat from the start: untouched.
        noise();
        eq->process(b, block, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < block; ++i)
            ASSERT_EQ(b.getSample(0, i), ref.getSample(0, i));
        // On for a while, then all gains back to 0.
        int samples = 0;
        while (samples < 9600)
        {
            noise();
            eq->process(b, block, 6.0f, -9.0f, 3.0f);
            samples += block;
        }
        EXPECT_TRUE(eq->isActive());
        samples = 0;
        while (samples < 4800) // 100 ms: past the 45 ms ramp
        {
            noise();
            eq->process(b, block, 0.0f, 0.0f, 0.0f);
            samples += block;
        }
        EXPECT_FALSE(eq->isActive());
        for (int k = 0; k < 20; ++k)
        {
            noise();
            eq->process(b, block, 0.0f, 0.0f, 0.0f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ(b.getSample(ch, i), ref.getSample(ch, i)) << "block " << block;
        }
    }
}

TEST(ThreeBandEq, TurningBackOnStartsFromClearedFilters)
{
    // After the gains returned to 0 the filter states are clear: an impulse response
    // measured then equals that of a freshly prepared EQ at the same gains.
    auto eq = std::make_unique<ThreeBandEq>();
    eq->prepare(48000.0, 0.0f, 0.0f, 0.0f);
    juce::AudioBuffer<float> b(1, 4800);
    juce::Random rng(8);
    for (int i = 0; i < 4800; ++i)
        b.setSample(0, i, rng.nextFloat() - 0.5f);
    eq->process(b, 4800, 9.0f, 0.0f, 0.0f);
    b.clear();
    eq->process(b, 4800, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(eq->isActive());
    eq->setImmediate(9.0f, 0.0f, 0.0f);
    b.clear();
    b.setSample(0, 0, 1.0f);
    eq->process(b, 4800, 9.0f, 0.0f, 0.0f);
    const auto fresh = impulseResponse(48000.0, 9.0f, 0.0f, 0.0f, 4800);
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR(b.getSample(0, i), fresh[(size_t) i], 1e-6f) << i;
}

TEST(ThreeBandEq, SetSmoothedKeepsMovingWhileIdle)
{
    // An idle channel advances its smoothers; when it plays again the gains are
    // where the ramp would have put them.
    auto idle = std::make_unique<ThreeBandEq>(), playing = std::make_unique<ThreeBandEq>();
    idle->prepare(48000.0, 0.0f, 0.0f, 0.0f);
    playing->prepare(48000.0, 0.0f, 0.0f, 0.0f);
    juce::AudioBuffer<float> b(2, 64), c(2, 64);
    for (int k = 0; k < 40; ++k)
    {
        idle->setSmoothed(64, 12.0f, 0.0f, 0.0f);
        c.clear();
        playing->process(c, 64, 12.0f, 0.0f, 0.0f);
    }
    EXPECT_TRUE(idle->isActive());
    b.clear();
    c.clear();
    b.setSample(0, 0, 1.0f);
    c.setSample(0, 0, 1.0f);
    idle->process(b, 64, 12.0f, 0.0f, 0.0f);
    playing->process(c, 64, 12.0f, 0.0f, 0.0f);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(b.getSample(0, i), c.getSample(0, i), 1e-6f);
    idle->setSmoothed(0, -12.0f, 0.0f, 0.0f); // nothing for n <= 0
    EXPECT_TRUE(idle->isActive());
}

TEST(ThreeBandEq, Robust)
{
    auto eq = std::make_unique<ThreeBandEq>();
    eq->prepare(48000.0, 12.0f, -12.0f, 12.0f);
    tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) { eq->process(b, b.getNumSamples(), 12.0f, -12.0f, 12.0f); },
                             2, 64, 1e7f);
}
