#include "master/ui/LevelMeter.h"
#include "master/ui/MeterTestHost.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using metertest::Host;
using tavreltest::pumpUntil;

juce::Image snapshot(juce::Component& c)
{
    juce::Image img(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(img);
    c.paintEntireComponent(g, false);
    return img;
}

void click(juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> pos(5.0f, 5.0f);
    juce::MouseEvent e(source, pos, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                       juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 1, false);
    c.mouseDown(e);
}

class LevelMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
    }
};
} // namespace

TEST_F(LevelMeterTest, BallisticsAttackHoldAndRelease)
{
    float input = 0.0f;
    LevelMeter meter(2, [&](int) { return std::exchange(input, 0.0f); }, {});
    Host host(meter, 40, 200);
    input = 1.0f;
    meter.tick(); // first tick only empties the sources
    EXPECT_EQ(meter.getLevelDb(0), -60.0f);

    // A steady 0 dBFS peak reaches 0 dB (fast attack, snapping within 0.08 dB).
    bool reachedZero = false;
    for (int k = 0; k < 12; ++k)
    {
        input = 1.0f;
        meter.tick();
        reachedZero |= meter.getLevelDb(0) == 0.0f;
    }
    EXPECT_TRUE(reachedZero);

    // A one-tick 1 kHz burst: the peak stays for 68 ticks (1.5 s), then falls
    // 24 dB/s; the level falls 36 dB/s.
    LevelMeter burst(1, [&](int) { return std::exchange(input, 0.0f); }, {});
    Host host2(burst, 30, 200);
    burst.tick();
    input = 1.0f;
    burst.tick();
    EXPECT_EQ(burst.getPeakDb(0), 0.0f);
    const float afterBurst = burst.getLevelDb(0);
    EXPECT_NEAR(afterBurst, -60.0f * 0.14f, 1e-3f);
    for (int k = 0; k < 68; ++k)
    {
        burst.tick();
        ASSERT_EQ(burst.getPeakDb(0), 0.0f) << k;
        if (k < 10)
        {
            EXPECT_NEAR(burst.getLevelDb(0), afterBurst - (float) (k + 1) * 36.0f / 45.0f, 1e-3f);
        }
    }
    for (int k = 0; k < 45; ++k)
        burst.tick();
    EXPECT_NEAR(burst.getPeakDb(0), -24.0f, 1e-3f);
}

TEST_F(LevelMeterTest, LevelAttackFactorAndFallRate)
{
    float input = 0.0f;
    LevelMeter meter(1, [&](int) { return input; }, {});
    Host host(meter, 30, 200);
    meter.tick();
    input = std::pow(10.0f, -20.0f / 20.0f);
    meter.tick();
    // From -60 towards -20 by 0.86 of the distance.
    EXPECT_NEAR(meter.getLevelDb(0), -60.0f + 40.0f * 0.86f, 1e-3f);
    input = 0.0f;
    for (int k = 0; k < 3; ++k)
        meter.tick();
    EXPECT_NEAR(meter.getLevelDb(0), -60.0f + 40.0f * 0.86f - 3.0f * 0.8f, 1e-3f);
}

TEST_F(LevelMeterTest, PeakTexts)
{
    struct Case
    {
        float db;
        const char* text;
    };
    const Case cases[] = {{0.0f, "+0.0"}, {-0.1f, "-0.1"}, {3.24f, "+3.2"}, {-12.34f, "-12.3"}, {-60.0f, "\xe2\x88\x92\xe2\x88\x9e"}, {-59.5f, "\xe2\x88\x92\xe2\x88\x9e"}};
    for (const auto& c : cases)
        EXPECT_EQ(LevelMeter::peakText(c.db), juce::String(juce::CharPointer_UTF8(c.text))) << c.db;
}

TEST_F(LevelMeterTest, BadgeTextByWidth)
{
    struct Case
    {
        int width;
        bool warningProvider;
        const char* text;
    };
    const Case cases[] = {{30, false, ""}, {40, false, "CL"}, {50, false, "CLIP"}, {80, false, "CLIP"}, {40, true, "LIM"}, {30, true, ""}};
    for (const auto& c : cases)
    {
        LevelMeter meter(2, [](int) { return 0.0f; }, [] { return false; });
        if (c.warningProvider)
            meter.setWarningProvider([] { return false; });
        meter.setSize(c.width, 200);
        EXPECT_EQ(meter.getBadgeText(), c.text) << c.width;
    }
    LevelMeter noBadge(2, [](int) { return 0.0f; }, {});
    noBadge.setSize(60, 200);
    EXPECT_EQ(noBadge.getBadgeText(), "");
}

TEST_F(LevelMeterTest, ClipFollowsOwnerLatchOrLatchesItself)
{
    bool source = false;
    int resets = 0;
    {
        // Owner-latched: the meter follows the owner; a click asks the owner to clear.
        LevelMeter meter(2, [](int) { return 0.0f; }, [&] { return source; });
        meter.setOnClipReset([&] {
            ++resets;
            source = false;
        });
        Host host(meter, 60, 200);
        meter.tick();
        click(meter); // unlit: nothing
        EXPECT_EQ(resets, 0);
        source = true;
        meter.tick();
        EXPECT_TRUE(meter.isClipLit());
        EXPECT_EQ(meter.getBadgeText(), "CLIP");
        click(meter);
        EXPECT_EQ(resets, 1);
        EXPECT_FALSE(meter.isClipLit());
        meter.tick();
        EXPECT_FALSE(meter.isClipLit());
    }
    {
        // No reset callback: a true answer latches until a click.
        LevelMeter meter(1, [](int) { return 0.0f; }, [&] { return source; });
        Host host(meter, 40, 200);
        meter.tick();
        source = true;
        meter.tick();
        source = false;
        meter.tick();
        EXPECT_TRUE(meter.isClipLit());
        click(meter);
        EXPECT_FALSE(meter.isClipLit());
    }
}

TEST_F(LevelMeterTest, WarningShowsLimiterBadge)
{
    bool warn = false;
    LevelMeter meter(2, [](int) { return 0.0f; }, [] { return false; });
    meter.setWarningProvider([&] { return warn; });
    meter.setOnClipReset([] {});
    Host host(meter, 60, 200);
    meter.tick();
    warn = true;
    meter.tick();
    EXPECT_TRUE(meter.isWarningLit());
    EXPECT_EQ(meter.getBadgeText(), "LIM");
    // Lit warning badge is amber.
    const auto img = snapshot(meter);
    const auto px = img.getPixelAt(30, 6);
    EXPECT_GT(px.getRed(), 200);
    EXPECT_GT(px.getGreen(), 120);
}

TEST_F(LevelMeterTest, HiddenMeterResetsAndPrimesAgain)
{
    float input = 1.0f;
    int calls = 0;
    float lastOverall = -1.0f;
    LevelMeter meter(1, [&](int) { ++calls; return input; }, {});
    meter.onLevelChanged = [&](float m) { lastOverall = m; };
    {
        Host host(meter, 30, 200);
        meter.tick();
        for (int k = 0; k < 10; ++k)
            meter.tick();
        EXPECT_NEAR(lastOverall, 60.0f / 66.0f, 0.02f);
    }
    meter.setVisible(false);
    meter.tick();
    EXPECT_EQ(lastOverall, 0.0f);
    EXPECT_EQ(meter.getLevelDb(0), -60.0f);
    const int before = calls;
    meter.tick(); // still hidden: nothing
    EXPECT_EQ(calls, before);
}

TEST_F(LevelMeterTest, LadderPaintLightsStripesUpToTheLevel)
{
    float input = 1.0f;
    LevelMeter meter(2, [&](int) { return input; }, [] { return false; });
    Host host(meter, 60, 240);
    const auto silent = snapshot(meter);
    for (int k = 0; k < 20 && meter.getLevelDb(0) != 0.0f; ++k)
        meter.tick();
    ASSERT_EQ(meter.getLevelDb(0), 0.0f);
    const auto lit = snapshot(meter);

    // Bars of a 60 px stereo meter: a 35 px pair centred, from y = 13 + 2.5 to 240 - 2.5.
    const float top = 13.0f + 2.5f, bottom = 240.0f - 2.5f;
    auto yFor = [&](float db) { return (int) std::lround(bottom - meter.fractionForDb(db) * (bottom - top)); };
    const int x = 30 - 9; // inside the left bar
    for (float db : {-50.0f, -27.0f, -9.0f})
    {
        const auto on = lit.getPixelAt(x, yFor(db));
        const auto off = silent.getPixelAt(x, yFor(db));
        EXPECT_GT(on.getRed(), off.getRed() + 30) << db;
        EXPECT_LT(off.getRed(), 40) << db;
    }
    // Above 0 dB nothing is lit; the 0 dB peak line is red.
    EXPECT_LT(lit.getPixelAt(x, yFor(4.0f)).getRed(), 50);
    const auto peakLine = lit.getPixelAt(x, yFor(0.0f));
    EXPECT_GT(peakLine.getRed(), 200);
    EXPECT_LT(peakLine.getGreen(), 80);
    // The -1 dB ceiling line is yellow even on a silent meter.
    const auto ceiling = silent.getPixelAt(x, yFor(-1.0f));
    EXPECT_GT(ceiling.getRed(), 180);
    EXPECT_GT(ceiling.getGreen(), 150);
}

TEST_F(LevelMeterTest, SegmentedStyleCountsLitSegments)
{
    float input = 1.0f;
    LevelMeter meter(2, [&](int) { return input; }, {});
    meter.setSegmentedStyle(true, 1.0f);
    Host host(meter, 40, 200);
    for (int k = 0; k < 20 && meter.getLevelDb(0) != 0.0f; ++k)
        meter.tick();
    ASSERT_EQ(meter.getLevelDb(0), 0.0f);
    // 200 px, segments 7 px + 3 px gap: 20 segments; segment k starts at k/20
    // of the scale (-60..+6 dB), so those at or below 0 dB are k = 0..18.
    EXPECT_EQ(meter.getLitSegmentCount(0), 19);
    EXPECT_EQ(meter.getLitSegmentCount(1), 19);
    const auto img = snapshot(meter);
    // Bottom segment lit green.
    const auto px = img.getPixelAt(5, 196);
    EXPECT_GT(px.getGreen(), 150);
    EXPECT_LT(px.getRed(), 100);
}

namespace juce
{
// The framework's own message pump step (defined in its Linux messaging code).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

TEST_F(LevelMeterTest, PollsOnTheFramesOfItsWindowOnly)
{
    int calls = 0;
    LevelMeter meter(1, [&](int) { ++calls; return 0.5f; }, {});
    // In no window it has no frames and is never polled: it keeps no timer
    // of its own.
    const auto quietStart = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - quietStart < 300.0)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    EXPECT_EQ(calls, 0);

    // The rate is the pacer's (MeterPacerTest; a wall-clock count would flake
    // on a loaded machine); running the loop shows that the window's frames
    // poll the provider.
    Host host(meter, 30, 200);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - start < 2000.0 && calls < 10)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    EXPECT_GE(calls, 10);
    EXPECT_GT(meter.getLevelDb(0), -7.0f);
}

// Silent, the meter lets go of its window's frames (so that an idle window
// can stop them); sound brings it back onto them, and it rests again once
// its level and peak have fallen to the floor.
TEST_F(LevelMeterTest, RestsOffTheFramesWhileSilentAndWakesOnSound)
{
    float level = 0.0f;
    LevelMeter meter(1, [&](int) { return level; }, {});
    Host host(meter, 30, 200);
    EXPECT_TRUE(pumpUntil([&] { return meter.isResting(); }, 2000));

    level = 0.5f;
    EXPECT_TRUE(pumpUntil([&] { return !meter.isResting() && meter.getLevelDb(0) > -7.0f; }, 2000));
    level = 0.0f;
    EXPECT_FALSE(meter.isResting()) << "the level still has to fall";
    EXPECT_TRUE(pumpUntil([&] { return meter.isResting(); }, 15000)); // about 4 s of falling
    EXPECT_LE(meter.getLevelDb(0), -60.0f);
}

// 45 ticks a second on average, whatever the frame rate of the display, and
// one tick (not a burst) after a stalled window.
TEST(MeterPacerTest, TicksAverage45ASecondAtEveryFrameRate)
{
    for (const double framesPerSecond : { 48.0, 50.0, 60.0, 75.0, 100.0, 120.0, 144.0, 240.0 })
    {
        MeterPacer pacer;
        int ticks = 0;
        const int frames = (int) std::lround(10.0 * framesPerSecond);
        for (int i = 0; i <= frames; ++i)
            ticks += pacer.due(1000.0 + i * 1000.0 / framesPerSecond) ? 1 : 0;
        EXPECT_NEAR(ticks, 450, 2) << framesPerSecond << " frames a second";
    }
    MeterPacer pacer;
    EXPECT_FALSE(pacer.due(0.0));
    EXPECT_TRUE(pacer.due(5000.0));
    EXPECT_FALSE(pacer.due(5010.0)) << "no burst after a stall";
}
