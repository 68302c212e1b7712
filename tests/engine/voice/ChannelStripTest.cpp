// The channel strip: gain slew (mute fade), cut filters, three-band EQ, echo tail
// and the mix into the output and the send. Levels are checked against the
// filter formulas, measured by RMS of steady sines.
#include "engine/voice/ChannelStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double kStripRate = 48000.0;
constexpr int kStripBlock = 64;

struct StripRig
{
    ChannelStrip strip;
    juce::AudioBuffer<float> channel { 2, kStripBlock }, out { 2, kStripBlock }, send { 2, kStripBlock };
    ChannelStripInputs in;
    // What the engine adds to the send of a stage-keyboard layer channel (its
    // reverb switch); 0 for every other channel.
    float layerSend = 0.0f;
    long long t = 0;

    explicit StripRig(ChannelStripInputs start)
    {
        in = start;
        strip.prepare(kStripRate, kStripBlock, start);
    }

    // One block of source `f(t)` (nullptr: silence) through the strip; returns out.
    const juce::AudioBuffer<float>& block(const std::function<float(long long)>& f)
    {
        channel.clear();
        out.clear();
        send.clear();
        in.produced = f != nullptr;
        if (f)
            for (int i = 0; i < kStripBlock; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    channel.setSample(ch, i, f(t + i));
        strip.process(channel, kStripBlock, in, out, &send, layerSend, layerSend);
        t += kStripBlock;
        return out;
    }

    double rmsOfSine(double hz, int blocks = 200)
    {
        auto sine = [hz](long long s) { return (float) std::sin(juce::MathConstants<double>::twoPi * hz * (double) s / kStripRate); };
        double sum = 0;
        long long count = 0;
        for (int b = 0; b < blocks; ++b)
        {
            const auto& o = block(sine);
            if (b < blocks / 2)
                continue;
            for (int i = 0; i < kStripBlock; ++i)
                sum += o.getSample(0, i) * o.getSample(0, i);
            count += kStripBlock;
        }
        return std::sqrt(sum / (double) count) * std::sqrt(2.0);
    }
};

ChannelStripInputs unity()
{
    ChannelStripInputs in;
    in.targetGain = 1.0f;
    return in;
}

double db(double x) { return 20.0 * std::log10(x); }
} // namespace

TEST(ChannelStrip, MuteFadesOutWithinTwentyMilliseconds)
{
    StripRig rig(unity());
    auto dc = [](long long) { return 1.0f; };
    rig.block(dc);
    EXPECT_NEAR(rig.out.getSample(0, 10), 1.0f, 1e-6f);
    rig.in.targetGain = 0.0f; // muted
    float previous = 1.0f;
    int silentFrom = -1;
    for (int b = 0; b < 30; ++b)
    {
        const auto& o = rig.block(dc);
        for (int i = 0; i < kStripBlock; ++i)
        {
            const float v = o.getSample(0, i);
            EXPECT_LE(v, previous + 1e-6f); // never jumps up
            previous = v;
            if (v == 0.0f && silentFrom < 0)
                silentFrom = b * kStripBlock + i;
        }
    }
    ASSERT_GE(silentFrom, 0);
    EXPECT_LE(silentFrom, (int) (0.02 * kStripRate) + kStripBlock);
    EXPECT_GE(silentFrom, (int) (0.02 * kStripRate) - kStripBlock); // a fade, not a cut
}

TEST(ChannelStrip, GainAndSendScaleTheChannel)
{
    auto in = unity();
    in.targetGain = 0.5f;
    in.send = 0.25f;
    StripRig rig(in);
    rig.block([](long long) { return 0.8f; });
    EXPECT_NEAR(rig.out.getSample(0, 30), 0.4f, 1e-6f);
    EXPECT_NEAR(rig.out.getSample(1, 30), 0.4f, 1e-6f);
    EXPECT_NEAR(rig.send.getSample(0, 30), 0.8f * 0.5f * 0.25f, 1e-6f);
}

// A layer channel sends its own level and, while the reverb switch is on, a
// full send on top of it.
TEST(ChannelStrip, ALayerChannelAddsTheReverbSwitchToItsOwnSend)
{
    auto in = unity();
    in.targetGain = 0.5f;
    in.send = 0.25f;
    StripRig rig(in);
    rig.layerSend = 1.0f;
    rig.block([](long long) { return 0.8f; });
    EXPECT_NEAR(rig.out.getSample(0, 30), 0.4f, 1e-6f);
    EXPECT_NEAR(rig.send.getSample(0, 30), 0.8f * 0.5f * 1.25f, 1e-6f);
    EXPECT_NEAR(rig.send.getSample(1, 30), 0.8f * 0.5f * 1.25f, 1e-6f);
}

TEST(ChannelStrip, CutFiltersAtTheirCorners)
{
    // lcut = 1 and hcut = 1 both put their corner at 800 Hz (one-pole filters).
    struct Case
    {
        float lcut, hcut;
        double hz;
        double minDb, maxDb;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, 100.0, -40.0, -15.0 }, { 1.0f, 0.0f, 8000.0, -1.0, 0.5 },
        { 0.0f, 1.0f, 100.0, -0.5, 0.1 },    { 0.0f, 1.0f, 8000.0, -30.0, -17.0 },
        { 1.0f, 0.0f, 800.0, -4.5, -2.0 },   { 0.0f, 1.0f, 800.0, -4.5, -2.0 },
    };
    for (const auto& c : cases)
    {
        auto in = unity();
        in.lowCut = c.lcut;
        in.highCut = c.hcut;
        StripRig rig(in);
        const double level = db(rig.rmsOfSine(c.hz));
        EXPECT_GT(level, c.minDb) << c.lcut << " " << c.hcut << " " << c.hz;
        EXPECT_LT(level, c.maxDb) << c.lcut << " " << c.hcut << " " << c.hz;
    }
}

TEST(ChannelStrip, ThreeBandEqShelvesAndPeak)
{
    struct Case
    {
        float low, mid, high;
        double hz, expectDb, tol;
    };
    const Case cases[] = {
        { 12.0f, 0.0f, 0.0f, 30.0, 12.0, 1.0 },   // well below the 120 Hz shelf
        { 12.0f, 0.0f, 0.0f, 3000.0, 0.0, 0.5 },
        { 0.0f, 6.0f, 0.0f, 850.0, 6.0, 0.3 },    // peak centre
        { 0.0f, 0.0f, -12.0f, 18000.0, -12.0, 1.0 },
        { 0.0f, 0.0f, -12.0f, 200.0, 0.0, 0.5 },
        { 30.0f, 0.0f, 0.0f, 30.0, 12.0, 1.0 },   // clamped to 12 dB
    };
    for (const auto& c : cases)
    {
        auto in = unity();
        in.eqLow = c.low;
        in.eqMid = c.mid;
        in.eqHigh = c.high;
        StripRig rig(in);
        EXPECT_NEAR(db(rig.rmsOfSine(c.hz, 400)), c.expectDb, c.tol) << c.low << " " << c.mid << " " << c.high << " " << c.hz;
    }
    // All gains back at 0: the EQ stops filtering.
    StripRig flat(unity());
    EXPECT_NEAR(flat.rmsOfSine(1000.0), 1.0, 1e-3);
    EXPECT_FALSE(flat.strip.eq().isActive());
}

TEST(ChannelStrip, EchoRepeatsAtItsDelayAndTheTailClears)
{
    auto in = unity();
    in.echo = 0.5f;
    StripRig rig(in);
    std::vector<float> left;
    rig.block([](long long s) { return s == 0 ? 1.0f : 0.0f; });
    left.insert(left.end(), rig.out.getReadPointer(0), rig.out.getReadPointer(0) + kStripBlock);
    for (int b = 0; b < 700; ++b)
    {
        rig.block(nullptr); // the source has gone silent
        left.insert(left.end(), rig.out.getReadPointer(0), rig.out.getReadPointer(0) + kStripBlock);
    }
    const int d = (int) (0.38 * kStripRate);
    ASSERT_GT(left.size(), (size_t) (2 * d));
    EXPECT_NEAR(left[0], 1.0f, 1e-6f);
    EXPECT_NEAR(left[(size_t) d], 0.5f, 1e-6f);              // level x delayed
    EXPECT_NEAR(left[(size_t) (2 * d)], 0.5f * 0.32f, 1e-6f); // one feedback pass
    EXPECT_NEAR(left[(size_t) d - 1], 0.0f, 1e-9f);
    // The tail decays below 1e-5, then the echo clears itself within a delay length.
    for (int b = 0; b < 8000 && rig.strip.isEchoActive(); ++b)
        rig.block(nullptr);
    EXPECT_FALSE(rig.strip.isEchoActive());
    rig.block(nullptr);
    EXPECT_EQ(rig.out.getMagnitude(0, kStripBlock), 0.0f);
}

TEST(ChannelStrip, MonoOutputTakesTheLeftSideAndTheSendBoth)
{
    auto in = unity();
    in.send = 1.0f;
    ChannelStrip strip;
    strip.prepare(kStripRate, kStripBlock, in);
    juce::AudioBuffer<float> channel(2, kStripBlock), out(1, kStripBlock), send(2, kStripBlock);
    out.clear();
    send.clear();
    channel.clear();
    for (int i = 0; i < kStripBlock; ++i)
    {
        channel.setSample(0, i, 0.25f);
        channel.setSample(1, i, -0.5f);
    }
    in.produced = true;
    strip.process(channel, kStripBlock, in, out, &send, 0.0f, 0.0f);
    EXPECT_NEAR(out.getSample(0, 5), 0.25f, 1e-6f);
    EXPECT_NEAR(send.getSample(1, 5), -0.5f, 1e-6f);
}

#include "tests/support/DspRobustness.h"

TEST(ChannelStrip, RobustWithEveryStageOn)
{
    ChannelStripInputs in;
    in.targetGain = 1.0f;
    in.send = 0.5f;
    in.comp = 0.6f;
    in.lowCut = 0.3f;
    in.highCut = 0.3f;
    in.eqLow = 6.0f;
    in.eqMid = -6.0f;
    in.eqHigh = 12.0f;
    in.echo = 0.8f;
    in.produced = true;
    ChannelStrip strip;
    strip.prepare(kStripRate, kStripBlock, in);
    juce::AudioBuffer<float> out(2, kStripBlock), send(2, kStripBlock);
    tavreltest::expectRobust(
        [&](juce::AudioBuffer<float>& b) {
            out.clear();
            send.clear();
            strip.process(b, b.getNumSamples(), in, out, &send, 0.0f, 0.0f);
            b.makeCopyOf(out, true);
        },
        2, kStripBlock, 1.0e7f);
}

// An idle channel whose strip has come to rest still follows its controls: an
// EQ boost made while nothing plays glides in within its 45 ms (the filters
// are set for it before a note comes), and taking it back glides out.
TEST(ChannelStrip, IdleStripAtRestStillFollowsItsEq)
{
    StripRig rig(unity());
    for (int b = 0; b < 1000; ++b) // past the 0.6 s tail hold: idle and at rest
        rig.block(nullptr);
    ASSERT_FALSE(rig.strip.eq().isActive());
    rig.in.eqLow = 12.0f;
    for (int b = 0; b < 50; ++b) // 67 ms
        rig.block(nullptr);
    EXPECT_TRUE(rig.strip.eq().isActive());
    rig.in.eqLow = 0.0f;
    for (int b = 0; b < 50; ++b)
        rig.block(nullptr);
    EXPECT_FALSE(rig.strip.eq().isActive());
}
