// The channel rotary speaker: rotor lags measured against their time constants,
// the closed-form rotor advance against per-sample stepping, the 55 ms amount
// ramp, bit-exact bypass, the level compensation range and input sanitising.
#include "engine/voice/ChannelRotary.h"
#include "engine/voice/ChannelRotaryTaps.h"
#include "support/DspRobustness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

std::unique_ptr<ChannelRotary> makeRotary(double rate, int block = 128)
{
    auto r = std::make_unique<ChannelRotary>();
    r->prepare(rate, block);
    return r;
}

// Angular distance between two phases on the circle.
double phaseDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), kTwoPi);
    return std::min(d, kTwoPi - d);
}

void fillNoise(juce::AudioBuffer<float>& b, juce::Random& rng, float level = 0.5f)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample(ch, i, (rng.nextFloat() * 2.0f - 1.0f) * level);
}

// Runs the rotary on noise at `amount` until `seconds` have passed, calling
// `each` after every block with the time reached.
template <typename Each>
void runNoise(ChannelRotary& r, double seconds, float amount, int mode, Each&& each, int block = 128)
{
    juce::AudioBuffer<float> b(2, block);
    juce::Random rng(3);
    const auto blocks = (long long) std::ceil(seconds * r.getRate() / block);
    for (long long k = 0; k < blocks; ++k)
    {
        fillNoise(b, rng);
        r.process(b, block, amount, mode);
        each((double) (k + 1) * block / r.getRate(), b);
    }
}
} // namespace

TEST(ChannelRotary, ClosedFormAdvanceEqualsSingleSteps)
{
    struct Case
    {
        double rate;
        int n;
        double hornTarget, drumTarget, hornTime, drumTime;
    };
    const Case cases[] = {
        { 48000.0, 128, 6.67, 5.67, 0.9, 3.2 },  { 44100.0, 4096, 0.8, 0.67, 1.2, 4.5 },
        { 96000.0, 1000, 0.0, 0.0, 1.4, 5.0 },   { 8000.0, 777, 6.67, 5.67, 0.9, 3.2 },
        { 48000.0, 1, 6.67, 0.67, 0.001, 0.5 },
    };
    for (const auto& c : cases)
    {
        auto closed = makeRotary(c.rate), stepped = makeRotary(c.rate);
        const double cH = ChannelRotary::coefficient(c.hornTime, c.rate), cD = ChannelRotary::coefficient(c.drumTime, c.rate);
        // Start both from a moving state.
        closed->advanceRotors(20000, 3.0, 2.0, cH, cD);
        stepped->advanceRotors(20000, 3.0, 2.0, cH, cD);
        for (int rep = 0; rep < 5; ++rep)
        {
            closed->advanceRotors(c.n, c.hornTarget, c.drumTarget, cH, cD);
            for (int i = 0; i < c.n; ++i)
                stepped->advanceRotors(1, c.hornTarget, c.drumTarget, cH, cD);
        }
        EXPECT_NEAR(closed->getHornSpeed(), stepped->getHornSpeed(), 1e-9) << c.rate << " n=" << c.n;
        EXPECT_NEAR(closed->getDrumSpeed(), stepped->getDrumSpeed(), 1e-9) << c.rate << " n=" << c.n;
        EXPECT_LT(phaseDistance(closed->getHornPhase(), stepped->getHornPhase()), 1e-7) << c.rate << " n=" << c.n;
        EXPECT_LT(phaseDistance(closed->getDrumPhase(), stepped->getDrumPhase()), 1e-7) << c.rate << " n=" << c.n;
        EXPECT_GE(closed->getHornPhase(), 0.0);
        EXPECT_LT(closed->getHornPhase(), kTwoPi);
        EXPECT_GE(closed->getDrumPhase(), 0.0);
        EXPECT_LT(closed->getDrumPhase(), kTwoPi);
    }
}

TEST(ChannelRotary, BypassMovesTheRotorsLikeTheAudioPath)
{
    // The audio path steps the rotors sample by sample; bypass (amount 0) moves
    // them in closed form. Both must agree block after block.
    auto audio = makeRotary(48000.0), bypass = makeRotary(48000.0);
    juce::AudioBuffer<float> a(2, 128), b(2, 128);
    juce::Random rng(5);
    for (int k = 0; k < 600; ++k)
    {
        const int mode = k < 300 ? ChannelRotary::fast : ChannelRotary::stop;
        fillNoise(a, rng);
        b.clear();
        audio->process(a, 128, 1.0f, mode);
        bypass->process(b, 128, 0.0f, mode);
    }
    EXPECT_NEAR(audio->getHornSpeed(), bypass->getHornSpeed(), 1e-9);
    EXPECT_NEAR(audio->getDrumSpeed(), bypass->getDrumSpeed(), 1e-9);
    EXPECT_LT(phaseDistance(audio->getHornPhase(), bypass->getHornPhase()), 1e-6);
    EXPECT_LT(phaseDistance(audio->getDrumPhase(), bypass->getDrumPhase()), 1e-6);
}

namespace
{
// Time (s) at which a rotor speed, moving from `from` to `to`, has covered
// 1 - 1/e of the way: the lag's time constant. Measured by running the audio path
// in blocks of 16 samples and interpolating between blocks.
struct LagResult
{
    double horn = -1.0, drum = -1.0;
};

LagResult measureLags(double rate, int fromMode, int toMode)
{
    auto r = makeRotary(rate, 16);
    // Settle in the starting mode (closed form; 60 s is over ten drum time constants).
    r->advanceIdle((int) (60.0 * rate), fromMode);
    const double h0 = r->getHornSpeed(), d0 = r->getDrumSpeed();
    const auto t = ChannelRotary::targetsFor(toMode);
    const double level = 1.0 - std::exp(-1.0);
    LagResult out;
    double prevT = 0.0, prevH = 0.0, prevD = 0.0;
    runNoise(
        *r, 7.0, 1.0f, toMode,
        [&](double time, juce::AudioBuffer<float>&) {
            const double h = (r->getHornSpeed() - h0) / (t.horn - h0);
            const double d = (r->getDrumSpeed() - d0) / (t.drum - d0);
            if (out.horn < 0.0 && h >= level)
                out.horn = prevT + (time - prevT) * (level - prevH) / (h - prevH);
            if (out.drum < 0.0 && d >= level)
                out.drum = prevT + (time - prevT) * (level - prevD) / (d - prevD);
            prevT = time;
            prevH = h;
            prevD = d;
        },
        16);
    return out;
}
} // namespace

TEST(ChannelRotary, SlowToFastAcceleratesWithTheHornAndDrumTimeConstants)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto lag = measureLags(rate, ChannelRotary::slow, ChannelRotary::fast);
        EXPECT_NEAR(lag.horn, 0.9, 0.002) << rate;
        EXPECT_NEAR(lag.drum, 3.2, 0.002) << rate;
    }
}

TEST(ChannelRotary, StopDeceleratesWithItsOwnTimeConstants)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto lag = measureLags(rate, ChannelRotary::fast, ChannelRotary::stop);
        EXPECT_NEAR(lag.horn, 1.4, 0.002) << rate;
        EXPECT_NEAR(lag.drum, 5.0, 0.002) << rate;
    }
}

TEST(ChannelRotary, TargetsPerMode)
{
    EXPECT_EQ(ChannelRotary::targetsFor(0).horn, 0.8);
    EXPECT_EQ(ChannelRotary::targetsFor(0).drum, 0.67);
    EXPECT_EQ(ChannelRotary::targetsFor(-3).horn, 0.8); // negative modes count as Slow
    EXPECT_EQ(ChannelRotary::targetsFor(1).horn, 0.0);
    EXPECT_EQ(ChannelRotary::targetsFor(1).drum, 0.0);
    EXPECT_EQ(ChannelRotary::targetsFor(2).horn, 6.67);
    EXPECT_EQ(ChannelRotary::targetsFor(7).drum, 5.67);
}

TEST(ChannelRotary, AmountRampsOverFiftyFiveMilliseconds)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto r = makeRotary(rate, 1);
        juce::AudioBuffer<float> one(2, 1);
        const int ramp = (int) std::floor(0.055 * rate);
        for (int i = 1; i <= ramp; ++i)
        {
            one.clear();
            r->process(one, 1, 1.0f, ChannelRotary::slow);
            if (i == ramp / 2)
            {
                EXPECT_NEAR(r->getAmount(), 0.5f, 1.0f / (float) ramp) << rate;
            }
            if (i == ramp - 1)
            {
                EXPECT_LT(r->getAmount(), 1.0f) << rate;
            }
        }
        EXPECT_EQ(r->getAmount(), 1.0f) << rate;
    }
}

TEST(ChannelRotary, AmountZeroPassesAudioBitForBit)
{
    for (int mode : { 0, 1, 2 })
    {
        auto r = makeRotary(48000.0);
        juce::AudioBuffer<float> b(2, 128), ref(2, 128);
        juce::Random rng(11);
        // First on, then back to 0: after the ramp the audio is untouched again.
        for (int k = 0; k < 200; ++k)
        {
            fillNoise(b, rng);
            r->process(b, 128, k < 100 ? 1.0f : 0.0f, mode);
        }
        for (int k = 0; k < 50; ++k)
        {
            fillNoise(b, rng);
            ref.makeCopyOf(b);
            r->process(b, 128, 0.0f, mode);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    ASSERT_EQ(b.getSample(ch, i), ref.getSample(ch, i)) << "mode " << mode;
        }
        EXPECT_FALSE(r->isDirty());
        EXPECT_EQ(r->getSmoothedGain(), 1.0f);
    }
}

TEST(ChannelRotary, AmountOneChangesTheSoundAndMovesIt)
{
    auto r = makeRotary(48000.0);
    juce::AudioBuffer<float> b(2, 128);
    double diff = 0.0, energy = 0.0;
    long long t = 0;
    for (int k = 0; k < 400; ++k)
    {
        for (int i = 0; i < 128; ++i, ++t)
        {
            const float x = (float) std::sin(kTwoPi * 3000.0 * (double) t / 48000.0) * 0.5f;
            b.setSample(0, i, x);
            b.setSample(1, i, x);
        }
        r->process(b, 128, 1.0f, ChannelRotary::fast);
        if (k >= 200)
            for (int i = 0; i < 128; ++i)
            {
                diff += std::abs(b.getSample(0, i) - b.getSample(1, i));
                energy += std::abs(b.getSample(0, i));
            }
    }
    // Left and right differ (the horn's Doppler and amplitude modulation).
    EXPECT_GT(diff, 0.05 * energy);
    EXPECT_GT(r->getHornSpeed(), 1.0);
}

TEST(ChannelRotary, LevelCompensationStaysWithinItsRange)
{
    struct Signal
    {
        const char* name;
        std::function<void(juce::AudioBuffer<float>&, long long)> fill;
    };
    const Signal signals[] = {
        { "noise", [](juce::AudioBuffer<float>& b, long long) {
              static juce::Random rng(9);
              fillNoise(b, rng, 0.7f);
          } },
        { "bass", [](juce::AudioBuffer<float>& b, long long t) {
              for (int i = 0; i < b.getNumSamples(); ++i)
                  for (int ch = 0; ch < 2; ++ch)
                      b.setSample(ch, i, (float) std::sin(kTwoPi * 60.0 * (double) (t + i) / 48000.0));
          } },
        { "left only", [](juce::AudioBuffer<float>& b, long long t) {
              b.clear();
              for (int i = 0; i < b.getNumSamples(); ++i)
                  b.setSample(0, i, (float) std::sin(kTwoPi * 5000.0 * (double) (t + i) / 48000.0));
          } },
        { "bursts", [](juce::AudioBuffer<float>& b, long long t) {
              b.clear();
              if ((t / 24000) % 2 == 0)
                  for (int i = 0; i < b.getNumSamples(); ++i)
                      for (int ch = 0; ch < 2; ++ch)
                          b.setSample(ch, i, (float) std::sin(kTwoPi * 700.0 * (double) (t + i) / 48000.0) * 1e-3f);
          } },
    };
    for (const auto& s : signals)
        for (int mode : { 0, 2 })
        {
            auto r = makeRotary(48000.0);
            juce::AudioBuffer<float> b(2, 128);
            float lo = 10.0f, hi = 0.0f;
            for (long long t = 0; t < 48000 * 12; t += 128)
            {
                s.fill(b, t);
                r->process(b, 128, 1.0f, mode);
                lo = std::min({ lo, r->getSmoothedGain(), r->getTargetGain() });
                hi = std::max({ hi, r->getSmoothedGain(), r->getTargetGain() });
            }
            EXPECT_GE(lo, 0.72f) << s.name;
            EXPECT_LE(hi, 1.65f) << s.name;
        }
}

TEST(ChannelRotary, CompensatedLevelFollowsTheInput)
{
    // After the followers settle, the output's power is the input's (within 1 dB):
    // that is what the gain of sqrt(input power / output power) aims at.
    auto r = makeRotary(48000.0);
    double in = 0.0, out = 0.0;
    runNoise(*r, 20.0, 1.0f, ChannelRotary::fast, [&](double time, juce::AudioBuffer<float>& b) {
        if (time <= 16.0)
            return;
        // The input of runNoise is uniform noise of +-0.5: power 1/12 per sample.
        in += 2.0 * b.getNumSamples() / 12.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                out += (double) b.getSample(ch, i) * b.getSample(ch, i);
    });
    EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 1.0);
}

TEST(ChannelRotary, NonFiniteInputCountsAsSilence)
{
    auto r = makeRotary(48000.0);
    juce::AudioBuffer<float> b(2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            b.setSample(ch, i, i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());
    r->process(b, 256, 1.0f, ChannelRotary::fast);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(b.getSample(ch, i), 0.0f);
}

TEST(ChannelRotary, NonFiniteRightFallsBackToTheLeft)
{
    auto withInf = makeRotary(48000.0), dual = makeRotary(48000.0);
    juce::AudioBuffer<float> a(2, 128), b(2, 128);
    juce::Random rng(17);
    for (int k = 0; k < 20; ++k)
    {
        for (int i = 0; i < 128; ++i)
        {
            const float x = rng.nextFloat() - 0.5f;
            a.setSample(0, i, x);
            a.setSample(1, i, -std::numeric_limits<float>::infinity());
            b.setSample(0, i, x);
            b.setSample(1, i, x);
        }
        withInf->process(a, 128, 1.0f, ChannelRotary::slow);
        dual->process(b, 128, 1.0f, ChannelRotary::slow);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i));
    }
}

TEST(ChannelRotary, ReadTapInterpolatesBehindTheWriteIndex)
{
    auto r = makeRotary(48000.0);
    // The low and high lines of one side add up to the input.
    juce::AudioBuffer<float> b(2, 200);
    for (int i = 0; i < 200; ++i)
    {
        b.setSample(0, i, 0.001f * (float) i);
        b.setSample(1, i, -0.002f * (float) i);
    }
    r->process(b, 200, 1.0f, ChannelRotary::stop);
    auto side = [&](int lowLine, int highLine, double d) { return r->readTap(lowLine, d) + r->readTap(highLine, d); };
    EXPECT_NEAR(side(ChannelRotary::lowLeft, ChannelRotary::highLeft, 1.0), 0.199f, 1e-6f);
    EXPECT_NEAR(side(ChannelRotary::lowLeft, ChannelRotary::highLeft, 1.5), 0.1985f, 1e-6f);
    EXPECT_NEAR(side(ChannelRotary::lowLeft, ChannelRotary::highLeft, 10.25), 0.18975f, 1e-6f);
    EXPECT_NEAR(side(ChannelRotary::lowRight, ChannelRotary::highRight, 2.0), -0.396f, 1e-6f);
    // Past the oldest write the lines still hold zeros.
    EXPECT_EQ(side(ChannelRotary::lowLeft, ChannelRotary::highLeft, 300.0), 0.0f);
    EXPECT_EQ(r->readTap(7, 1.0), 0.0f);
    EXPECT_EQ(r->readTap(-1, 1.0), 0.0f);
    EXPECT_EQ(r->readTap(0, std::numeric_limits<double>::quiet_NaN()), 0.0f);
}

// Taps across the start of the line, at whole and fractional delays, before
// and after the writes wrap around it, against the input itself: the tap at
// delay d is the input at time (samples written - d), interpolated between
// the two samples around it.
TEST(ChannelRotary, ReadTapFindsTheInputAcrossTheWrapOfTheLine)
{
    auto r = makeRotary(48000.0);
    const int len = r->getDelayLength(); // 1096
    ASSERT_EQ(len, 1096);
    std::vector<double> x;
    std::uint64_t noise = 12345;
    auto feed = [&](int n) {
        juce::AudioBuffer<float> b(2, n);
        for (int i = 0; i < n; ++i)
        {
            noise = noise * 6364136223846793005ull + 1442695040888963407ull;
            const float v = (float) ((double) (noise >> 40) / (double) (1ull << 24) - 0.5);
            x.push_back(v);
            b.setSample(0, i, v);
            b.setSample(1, i, -v);
        }
        r->process(b, n, 1.0f, ChannelRotary::stop);
    };
    auto input = [&](double t) { return t < 0.0 || t >= (double) x.size() ? 0.0 : x[(std::size_t) t]; };
    auto expected = [&](double d) {
        const double t = (double) x.size() - d, k = std::floor(t);
        return input(k) + (input(k + 1) - input(k)) * (t - k);
    };
    struct Stage
    {
        int writes;
        std::vector<double> delays;
    };
    const Stage stages[] = {
        // Write index 1000: the line's start lies 1000 behind.
        { 1000, { 1.0, 1.5, 2.75, 500.125, 998.5, 999.0, 999.75, 1000.0 } },
        // Write index 404 after the wrap: taps on both sides of the start.
        { 500, { 1.0, 1.25, 300.5, 403.0, 403.5, 404.0, 404.25, 404.5, 405.0, 405.75, 700.25, 1000.5, 1094.5 } },
        // Write index 0 exactly.
        { 692, { 1.0, 1.5, 2.0, 3.25, 1000.0, 1093.75 } },
    };
    int checked = 0;
    for (const Stage& stage : stages)
    {
        feed(stage.writes);
        for (double d : stage.delays)
        {
            const float left = r->readTap(ChannelRotary::lowLeft, d) + r->readTap(ChannelRotary::highLeft, d);
            const float right = r->readTap(ChannelRotary::lowRight, d) + r->readTap(ChannelRotary::highRight, d);
            EXPECT_NEAR(left, expected(d), 2e-6) << x.size() << " written, delay " << d;
            EXPECT_NEAR(right, -expected(d), 2e-6) << x.size() << " written, delay " << d;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 27);
}

#if defined(__SSE2__)
// The four taps at once against one tap at a time, bit for bit, and against
// the interpolation between the two samples around each place worked in
// double precision: delays at whole and fractional samples, at the write
// position itself, just ahead of it (the place wraps to the line's end, and
// a hair ahead rounds to the end itself), at the far end of the line, and
// beyond a line length or not finite, where the four at once decline and the
// one at a time takes the remainder. Then a sweep of random places.
TEST(ChannelRotary, FourTapsAtOnceAreTheTapsOneAtATime)
{
    using tavrel::engine::detail::tap;
    using tavrel::engine::detail::tapFour;
    constexpr int len = 977;
    std::vector<float> lines[4];
    std::uint64_t noise = 99;
    for (auto& line : lines)
    {
        line.resize(len);
        for (float& v : line)
        {
            noise = noise * 6364136223846793005ull + 1442695040888963407ull;
            v = (float) ((double) (noise >> 40) / (double) (1ull << 24) - 0.5);
        }
    }
    const float* const left[4] = { lines[0].data(), lines[1].data(), lines[1].data(), lines[0].data() };
    const float* const right[4] = { lines[2].data(), lines[3].data(), lines[3].data(), lines[2].data() };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int w;
        float d[4];
        bool fourAtOnce; // all four lie within a line length of w
    };
    const Case cases[] = {
        { 500, { 1.0f, 1.5f, 2.75f, 112.8f }, true },
        { 500, { 0.0f, 500.0f, 499.5f, 500.25f }, true },           // at w, at the line's start, either side of it
        { 0, { 0.0f, 0.5f, 1.0f, 976.75f }, true },                 // w at the start: everything wraps
        { 976, { 0.0f, 0.25f, 975.5f, 976.0f }, true },             // w at the end
        { 10, { 10.00001f, 10.5f, 986.0f, 986.99f }, true },        // a hair ahead rounds to the end itself
        { 300, { -100.25f, -676.5f, 1.0f, 2.0f }, true },           // ahead of w, within the line
        { 300, { 1.0f, 2.0f, 1277.0f, 3.0f }, false },              // a line length behind
        { 300, { -677.0f, 2.0f, 3.0f, 4.0f }, false },              // a line length ahead
        { 300, { 1.0f, nan, 3.0f, 4.0f }, false },
        { 300, { 1.0f, 2.0f, inf, -inf }, false },
    };
    int fast = 0, checked = 0;
    const auto check = [&](int w, const float (&d)[4], bool fourAtOnce, const char* what) {
        float l[4] = {}, r[4] = {};
        const bool took = tapFour(left, right, len, w, _mm_setr_ps(d[0], d[1], d[2], d[3]), l, r);
        EXPECT_EQ(took, fourAtOnce) << what << ", w " << w;
        if (!took)
            return;
        ++fast;
        for (int j = 0; j < 4; ++j)
        {
            const float one[2] = { tap(left[j], len, w, d[j]), tap(right[j], len, w, d[j]) };
            const float four[2] = { l[j], r[j] };
            EXPECT_EQ(std::memcmp(one, four, sizeof one), 0) << what << ", w " << w << ", d " << d[j];
            // The place behind w in double precision, within the line.
            double t = (double) w - (double) d[j];
            t -= std::floor(t / len) * len;
            const double k = std::floor(t), f = t - k;
            for (int side = 0; side < 2; ++side)
            {
                const float* line = side == 0 ? left[j] : right[j];
                const double a = line[(int) k % len], b = line[((int) k + 1) % len];
                EXPECT_NEAR(four[side], a + (b - a) * f, 2e-3) << what << ", w " << w << ", d " << d[j];
            }
            ++checked;
        }
    };
    for (const Case& c : cases)
        check(c.w, c.d, c.fourAtOnce, "table");
    std::uint64_t r = 7;
    const auto uniform = [&r](double lo, double hi) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * ((double) (r >> 11) / 9007199254740992.0);
    };
    for (int i = 0; i < 2000; ++i)
    {
        const int w = (int) uniform(0, len);
        float d[4];
        for (float& x : d)
            x = (float) uniform(0.0, 1100.0);
        bool within = true;
        for (float x : d)
            within = within && std::abs((float) w - x) < (float) len;
        check(w, d, within, "sweep");
    }
    EXPECT_GT(fast, 1500);
    EXPECT_GT(checked, 6000);
}
#endif

TEST(ChannelRotary, DelayLengthAndReset)
{
    struct Case
    {
        double rate;
        int block, expected;
    };
    const Case cases[] = { { 48000.0, 128, 960 + 136 }, { 44100.0, 1, 882 + 9 }, { 8000.0, 16, 160 + 24 },
                           { 1000.0, 1, 160 + 9 },      { 8000.0, 0, 169 } };
    for (const auto& c : cases)
    {
        auto r = makeRotary(c.rate, c.block);
        EXPECT_EQ(r->getDelayLength(), c.expected) << c.rate << "/" << c.block;
    }
    auto r = makeRotary(48000.0);
    juce::AudioBuffer<float> b(2, 128);
    juce::Random rng(1);
    for (int k = 0; k < 100; ++k)
    {
        fillNoise(b, rng);
        r->process(b, 128, 1.0f, ChannelRotary::fast);
    }
    r->reset();
    EXPECT_EQ(r->getHornPhase(), 0.0);
    EXPECT_EQ(r->getDrumPhase(), juce::MathConstants<double>::halfPi);
    EXPECT_EQ(r->getHornSpeed(), 0.0);
    EXPECT_EQ(r->getSmoothedGain(), 1.0f);
    EXPECT_EQ(r->getTargetGain(), 1.0f);
    EXPECT_EQ(r->getAmount(), 0.0f);
    EXPECT_FALSE(r->isDirty());
    EXPECT_EQ(r->readTap(ChannelRotary::highLeft, 5.0), 0.0f);
}

TEST(ChannelRotary, MonoBufferIsProcessedOnItsOneSide)
{
    auto r = makeRotary(48000.0);
    juce::AudioBuffer<float> b(1, 128);
    juce::Random rng(2);
    for (int k = 0; k < 100; ++k)
    {
        fillNoise(b, rng);
        r->process(b, 128, 1.0f, ChannelRotary::fast);
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE(std::isfinite(b.getSample(0, i)));
    }
    EXPECT_GT(b.getMagnitude(0, 0, 128), 0.0f);
}

TEST(ChannelRotary, Robust)
{
    for (int mode : { 0, 1, 2 })
    {
        auto r = makeRotary(48000.0, 64);
        tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) { r->process(b, b.getNumSamples(), 1.0f, mode); }, 2, 64,
                                 1e6f);
    }
    auto r = makeRotary(44100.0, 64);
    tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) { r->process(b, b.getNumSamples(), 0.5f, 2); }, 1, 64, 1e6f);
}
