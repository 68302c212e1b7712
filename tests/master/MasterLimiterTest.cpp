#include "master/MasterLimiter.h"
#include "support/SignalMeasures.h"
#include "support/DspRobustness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Runs a stereo signal (same on both sides unless `right` is given) through
// the limiter in blocks of `block` samples; returns the left output.
std::vector<float> render(MasterLimiter& lim, const std::vector<float>& left, int block,
                          const std::vector<float>* right = nullptr, std::vector<float>* rightOut = nullptr,
                          std::vector<float>* gains = nullptr)
{
    std::vector<float> out(left.size());
    if (rightOut)
        rightOut->assign(left.size(), 0.0f);
    juce::AudioBuffer<float> buf(2, block);
    for (size_t start = 0; start < left.size(); start += (size_t) block)
    {
        const int n = (int) std::min<size_t>((size_t) block, left.size() - start);
        buf.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buf.setSample(0, i, left[start + (size_t) i]);
            buf.setSample(1, i, right ? (*right)[start + (size_t) i] : left[start + (size_t) i]);
        }
        if (gains)
        {
            // Sample by sample, to follow the gain.
            juce::AudioBuffer<float> one(2, 1);
            for (int i = 0; i < n; ++i)
            {
                one.setSample(0, 0, buf.getSample(0, i));
                one.setSample(1, 0, buf.getSample(1, i));
                lim.process(one);
                buf.setSample(0, i, one.getSample(0, 0));
                buf.setSample(1, i, one.getSample(1, 0));
                gains->push_back(lim.getCurrentGain());
            }
        }
        else
            lim.process(buf);
        for (int i = 0; i < n; ++i)
        {
            out[start + (size_t) i] = buf.getSample(0, i);
            if (rightOut)
                (*rightOut)[start + (size_t) i] = buf.getSample(1, i);
        }
    }
    return out;
}

struct RateCase
{
    double rate;
    int lookahead;
    int attack;
};

class LimiterRates : public ::testing::TestWithParam<RateCase>
{
};
} // namespace

TEST(MasterLimiter, DefaultsAreThe48kState)
{
    MasterLimiter lim;
    EXPECT_EQ(lim.getLookaheadSamples(), 144);
    EXPECT_EQ(lim.getAttackSamples(), 39);
    EXPECT_FLOAT_EQ(lim.getCurrentGain(), 1.0f);
    EXPECT_FALSE(lim.isPrepared());
    // 120 ms at 48 kHz.
    EXPECT_NEAR(lim.getReleaseCoefficient(), 1.0 - std::exp(-1.0 / (48000.0 * 0.12)), 1e-7);
    EXPECT_NEAR(MasterLimiter::detectionCeiling, std::pow(10.0, -0.105), 1e-7);
    EXPECT_NEAR(MasterLimiter::safetyCeiling, std::pow(10.0, -0.05), 1e-7);
}

TEST(MasterLimiter, NeverPreparedClearsTheBuffer)
{
    MasterLimiter lim;
    juce::AudioBuffer<float> buf(2, 64);
    for (int i = 0; i < 64; ++i)
        buf.setSample(0, i, 0.5f), buf.setSample(1, i, -0.5f);
    lim.process(buf);
    EXPECT_EQ(buf.getMagnitude(0, 64), 0.0f);
}

TEST(MasterLimiter, NormBoundOfTheTwoInterpolators)
{
    MasterLimiter::TruePeakDetector d;
    EXPECT_NEAR(d.getNormBound(), 2.0228271f, 1e-6f);
    d.prepare();
    EXPECT_NEAR(d.getNormBound(), 3.3711791f, 1e-5f);
}

TEST_P(LimiterRates, LookaheadAttackAndRelease)
{
    const auto c = GetParam();
    MasterLimiter lim;
    lim.prepare(c.rate);
    EXPECT_EQ(lim.getLookaheadSamples(), c.lookahead);
    EXPECT_EQ(lim.getAttackSamples(), c.attack);
    const double expectedRate = std::max(c.rate, 8000.0);
    EXPECT_NEAR(lim.getReleaseCoefficient(), 1.0 - std::exp(-1.0 / (expectedRate * 0.12)), 1e-6);
}

TEST_P(LimiterRates, QuietSignalIsOnlyDelayed)
{
    const auto c = GetParam();
    for (int block : {1, 64, 1000, 4096})
    {
        MasterLimiter lim;
        lim.prepare(c.rate);
        std::vector<float> in(8000);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (float) (0.5 * std::sin(2.0 * tavreltest::kPi * 440.0 * (double) i / c.rate));
        const auto out = render(lim, in, block);
        const int L = c.lookahead;
        for (int i = 0; i < L; ++i)
            ASSERT_EQ(out[(size_t) i], 0.0f);
        for (size_t i = (size_t) L; i < in.size(); ++i)
            ASSERT_EQ(out[i], in[i - (size_t) L]) << "block " << block << " i " << i;
        EXPECT_EQ(lim.getSafetyEventCount(), 0u);
        EXPECT_EQ(lim.getCurrentGain(), 1.0f);
    }
}

// A 0.1 carrier with a full-scale sample on top: the carrier shows the gain.
// The ramp starts L samples before the loud sample is output and lasts A samples;
// the loud sample comes out at the detection ceiling; the gain holds for the
// window and then recovers with a 120 ms time constant.
TEST_P(LimiterRates, SingleFullScaleSampleRampHoldAndRelease)
{
    const auto c = GetParam();
    const double rate = std::max(c.rate, 8000.0);
    MasterLimiter lim;
    lim.prepare(c.rate);
    const int L = c.lookahead, A = c.attack;
    const size_t n0 = 1000;
    std::vector<float> in((size_t) (rate * 0.6), 0.1f);
    in[n0] = 1.0f;
    std::vector<float> gains;
    const auto out = render(lim, in, 256, nullptr, nullptr, &gains);

    EXPECT_EQ(out[n0 - 1], 0.1f);
    EXPECT_LT(out[n0], 0.1f);
    const float target = MasterLimiter::detectionCeiling;
    EXPECT_NEAR(gains[n0 + (size_t) A - 1], target, 1e-5f);
    if (A > 1)
    {
        EXPECT_GT(gains[n0 + (size_t) A - 2], target + 1e-4f);
    }
    // Linear ramp: the midpoint is halfway.
    if (A >= 4)
    {
        EXPECT_NEAR(gains[n0 + (size_t) A / 2 - 1], 1.0f - (1.0f - target) * (float) (A / 2) / (float) A, 1e-4f);
    }
    EXPECT_NEAR(out[n0 + (size_t) L], target, 1e-4f);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_LE(std::abs(out[i]), MasterLimiter::detectionCeiling + 1e-5f);

    // Hold: the gain stays down while any estimate above the ceiling is inside
    // the L + 72 window; find where it starts to rise.
    size_t releaseStart = n0 + (size_t) A;
    while (releaseStart < gains.size() && gains[releaseStart] <= target + 1e-7f)
        ++releaseStart;
    ASSERT_LT(releaseStart, gains.size());
    EXPECT_GE(releaseStart, n0 + (size_t) (L + 72));
    EXPECT_LE(releaseStart, n0 + (size_t) (L + 72 + 144));
    // 120 ms later the distance to unity has fallen to 1/e.
    const size_t tau = (size_t) std::lround(rate * 0.12);
    // Measured from where no estimate of the loud sample is left in the window.
    const size_t t0 = n0 + (size_t) (144 + L + 72 + 8);
    ASSERT_LT(t0 + tau, gains.size());
    const float d0 = 1.0f - gains[t0];
    const float d1 = 1.0f - gains[t0 + tau];
    EXPECT_GT(d0, 0.05f);
    EXPECT_NEAR(d1 / d0, std::exp(-1.0f), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Rates, LimiterRates,
                         ::testing::Values(RateCase{44100.0, 133, 36}, RateCase{48000.0, 144, 39},
                                           RateCase{96000.0, 288, 77}, RateCase{8000.0, 74, 2},
                                           RateCase{4000.0, 74, 2}));

// Quarter-rate sine at 0.95 with a 45 degree phase: every sample is about
// 0.672, below the detection ceiling, but the peaks between them are 0.95.
TEST(MasterLimiter, InterSamplePeaksAreReduced)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        MasterLimiter lim;
        lim.prepare(rate);
        std::vector<float> in(20000);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (float) (0.95 * std::sin(tavreltest::kPi / 2.0 * (double) i + tavreltest::kPi / 4.0));
        ASSERT_LT(std::abs(in[7]), 0.673f);
        const auto out = render(lim, in, 128);
        EXPECT_NEAR(lim.getCurrentGain(), MasterLimiter::detectionCeiling / 0.95f, 0.01f);
        float peak = 0.0f;
        for (size_t i = 10000; i < out.size(); ++i)
            peak = std::max(peak, std::abs(out[i]));
        // The reconstructed peak (sample peak x sqrt 2) sits at the detection ceiling.
        EXPECT_NEAR(peak * std::sqrt(2.0f), MasterLimiter::detectionCeiling, 0.01f);
    }
}

TEST(MasterLimiter, HugeInputIsClampedAndCountedOncePerSample)
{
    MasterLimiter lim;
    lim.prepare(48000.0);
    const int n = 2000;
    std::vector<float> left(n), right(n);
    for (int i = 0; i < n; ++i)
    {
        left[(size_t) i] = (i / 50) % 2 ? 100.0f : -100.0f;
        right[(size_t) i] = -100.0f;
    }
    std::vector<float> rOut;
    const auto out = render(lim, left, 333, &right, &rOut);
    EXPECT_EQ(lim.getSafetyEventCount(), (std::uint64_t) n);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_LE(std::abs(out[(size_t) i]), MasterLimiter::safetyCeiling);
        ASSERT_LE(std::abs(rOut[(size_t) i]), MasterLimiter::safetyCeiling);
    }
}

TEST(MasterLimiter, NanBecomesSilenceAndIsCounted)
{
    MasterLimiter lim;
    lim.prepare(48000.0);
    std::vector<float> in(1000, 0.2f);
    in[100] = std::numeric_limits<float>::quiet_NaN();
    in[300] = std::numeric_limits<float>::infinity();
    const auto out = render(lim, in, 64);
    EXPECT_EQ(lim.getSafetyEventCount(), 2u);
    EXPECT_EQ(out[100 + 144], 0.0f);
    EXPECT_EQ(out[300 + 144], 0.0f);
    EXPECT_EQ(out[301 + 144], 0.2f);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

// No output sample above the safety ceiling, for any input, at any rate and block size.
TEST(MasterLimiter, NoSampleAboveTheCeiling)
{
    juce::Random rng(77);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (double rate : {8000.0, 44100.0, 48000.0, 96000.0})
        for (int block : {1, 17, 128, 4096})
        {
            MasterLimiter lim;
            lim.prepare(rate);
            std::vector<float> l(30000), r(30000);
            for (size_t i = 0; i < l.size(); ++i)
            {
                const int section = (int) (i / 3000);
                float a = 0.0f, b = 0.0f;
                switch (section)
                {
                    case 0: a = b = (i % 100) < 50 ? 1.0f : -1.0f; break;                 // full-scale square
                    case 1: a = rng.nextFloat() * 8.0f - 4.0f; b = -a; break;            // loud noise
                    case 2: a = (float) std::sin(0.49 * 2 * tavreltest::kPi * (double) i) * 3.0f; b = a; break; // near Nyquist
                    case 3: a = (i % 2) ? 100.0f : -100.0f; b = nan; break;
                    case 4: a = (i % 500 == 0) ? 64.0f : 0.0f; b = 0.0f; break;          // impulses
                    case 5: a = (float) (2.0 * std::sin(tavreltest::kPi / 2.0 * (double) i + tavreltest::kPi / 4.0)); b = a; break;
                    case 6: a = rng.nextBool() ? 1.0f : -1.0f; b = rng.nextBool() ? 1.0f : -1.0f; break;
                    case 7: a = (i % 2) ? std::numeric_limits<float>::infinity() : 0.9f; b = 0.9f; break;
                    default: a = b = (float) std::sin(2 * tavreltest::kPi * 100.0 * (double) i / rate) * (float) (i % 3000) / 300.0f;
                }
                l[i] = a;
                r[i] = b;
            }
            std::vector<float> rOut;
            const auto out = render(lim, l, block, &r, &rOut);
            for (size_t i = 0; i < out.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(out[i]) && std::isfinite(rOut[i]));
                ASSERT_LE(std::abs(out[i]), MasterLimiter::safetyCeiling) << rate << " " << block << " " << i;
                ASSERT_LE(std::abs(rOut[i]), MasterLimiter::safetyCeiling) << rate << " " << block << " " << i;
            }
        }
}

TEST(MasterLimiter, MonoBufferUsesChannelZeroAsBothSides)
{
    MasterLimiter mono, stereo;
    mono.prepare(48000.0);
    stereo.prepare(48000.0);
    juce::AudioBuffer<float> m(1, 512), s(2, 512);
    for (int i = 0; i < 512; ++i)
    {
        const float v = 1.5f * std::sin(0.07f * (float) i);
        m.setSample(0, i, v);
        s.setSample(0, i, v);
        s.setSample(1, i, v);
    }
    for (int k = 0; k < 4; ++k)
    {
        mono.process(m);
        stereo.process(s);
    }
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(m.getSample(0, i), s.getSample(0, i));
}

TEST(MasterLimiter, ChannelsBeyondThePairAreUntouched)
{
    MasterLimiter lim;
    lim.prepare(48000.0);
    juce::AudioBuffer<float> b(3, 256);
    for (int i = 0; i < 256; ++i)
        for (int ch = 0; ch < 3; ++ch)
            b.setSample(ch, i, 5.0f);
    lim.process(b);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(b.getSample(2, i), 5.0f);
}

TEST(MasterLimiter, ResetReturnsToUnityAndSilence)
{
    MasterLimiter lim;
    lim.prepare(48000.0);
    juce::AudioBuffer<float> b(2, 512);
    for (int i = 0; i < 512; ++i)
        b.setSample(0, i, 3.0f), b.setSample(1, i, 3.0f);
    lim.process(b);
    EXPECT_LT(lim.getCurrentGain(), 0.5f);
    lim.reset();
    EXPECT_EQ(lim.getCurrentGain(), 1.0f);
    EXPECT_EQ(lim.getSafetyEventCount(), 0u);
    for (int i = 0; i < 512; ++i)
        b.setSample(0, i, 0.3f), b.setSample(1, i, 0.3f);
    lim.process(b);
    EXPECT_EQ(b.getSample(0, 143), 0.0f);
    EXPECT_EQ(b.getSample(0, 144), 0.3f);
}

TEST(MasterLimiter, Robust)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        MasterLimiter lim;
        lim.prepare(rate);
        tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) { lim.process(b); }, 2, 128,
                                 MasterLimiter::safetyCeiling);
    }
}

// Resting on digital silence is exact: a render that alternates loud,
// limited passages, quiet ones, single peaks and long silences gives the same
// samples (equal values; a silent sample may be +0 where full processing
// gives -0) with silence skipped as with every stage run, at
// every rate and block size; the skipping limiter does rest in the silences
// and wakes on the first non-zero sample, a NaN included (which is counted).
TEST(MasterLimiter, SkippingSilenceChangesNoSample)
{
    std::vector<float> signal;
    auto sine = [&signal](int n, float amplitude, float cycles) {
        for (int i = 0; i < n; ++i)
            signal.push_back(amplitude * std::sin(2.0f * 3.14159265f * cycles * (float) i / 48.0f));
    };
    auto silence = [&signal](int n) { signal.insert(signal.end(), (size_t) n, 0.0f); };
    // The gain comes back (to a hair under unity, where a float step of the
    // release stops) about a second after a limited passage; only then can
    // the limiter rest.
    sine(3000, 1.6f, 1.3f);
    silence(100000);
    sine(2000, 0.3f, 0.7f); // never limited: rests soon after
    silence(9000);
    signal.push_back(2.0f); // one peak alone
    silence(100000);
    sine(700, 1.2f, 2.9f);
    silence(12000); // still releasing when the NaN comes
    signal.push_back(std::numeric_limits<float>::quiet_NaN());
    silence(15000);
    sine(1500, 0.5f, 0.2f);
    silence(4000);

    struct Case
    {
        double rate;
        int block;
    };
    const Case cases[] = { { 48000.0, 64 }, { 48000.0, 256 }, { 44100.0, 100 }, { 96000.0, 128 }, { 48000.0, 1 } };
    for (const auto& c : cases)
    {
        MasterLimiter skipping, full;
        skipping.prepare(c.rate);
        full.prepare(c.rate);
        full.setSkipsSilence(false);
        int restingBlocks = 0;
        juce::AudioBuffer<float> a(2, c.block), b(2, c.block);
        for (size_t start = 0; start < signal.size(); start += (size_t) c.block)
        {
            const int n = (int) std::min<size_t>((size_t) c.block, signal.size() - start);
            a.setSize(2, n, false, false, true);
            b.setSize(2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const float x = signal[start + (size_t) i];
                a.setSample(0, i, x);
                a.setSample(1, i, -0.5f * x);
                b.setSample(0, i, x);
                b.setSample(1, i, -0.5f * x);
            }
            const bool restedBefore = skipping.isResting();
            skipping.process(a);
            full.process(b);
            restingBlocks += restedBefore && skipping.isResting() ? 1 : 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i))
                        << "rate " << c.rate << " block " << c.block << " sample " << start + (size_t) i << " channel "
                        << ch << ": " << a.getSample(ch, i) << " vs " << b.getSample(ch, i);
            ASSERT_EQ(skipping.getCurrentGain(), full.getCurrentGain()) << start;
        }
        EXPECT_EQ(skipping.getSafetyEventCount(), full.getSafetyEventCount()) << c.block;
        EXPECT_GE(full.getSafetyEventCount(), 1u) << "the NaN";
        EXPECT_GT(restingBlocks, 30000 / c.block) << "rate " << c.rate << " block " << c.block;
        EXPECT_FALSE(full.isResting());
    }
}
