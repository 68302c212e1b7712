/*
 * Checks the gain reduction meter by calling tick by hand and reading back its values, text and
 * pixels. Most tests feed it from a lambda, and the last one from a real MasterProcessor. Expected
 * values assume 45 ticks a second, so a rate in dB per second divided by 45 is the change per
 * tick. The provider is read on a tick, so a new input shows only after the next one.
 */
#include "master/MasterProcessor.h"
#include "master/ui/MeterTestHost.h"
#include "master/ui/LimiterReductionMeter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
using metertest::Host;

juce::Image snapshotOver(juce::Component& c, juce::Colour fill = juce::Colours::transparentBlack)
{
    // At least 1 x 1, since an image can't have an empty size. An opaque fill makes any painted
    // pixel detectable.
    juce::Image img(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    img.clear(img.getBounds(), fill);
    juce::Graphics g(img);
    c.paintEntireComponent(g, false);
    return img;
}

class ReductionMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running.
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
    }
};
} // namespace

TEST_F(ReductionMeterTest, OneTickOfThreeDbHoldsThePeak)
{
    float gr = -3.0f;
    // The exchange hands out -3 once and 0 from then on, which makes a reduction lasting a single
    // tick.
    LimiterReductionMeter meter([&] { return std::exchange(gr, 0.0f); });
    Host host(meter, 20, 160);
    meter.tick();
    EXPECT_EQ(meter.getReductionDb(), -3.0f);
    EXPECT_EQ(meter.getPeakReductionDb(), -3.0f);
    EXPECT_EQ(LimiterReductionMeter::reductionText(meter.getReductionDb()), "-3.0");
    // 54 ticks are 1.2 s at 45 a second, the last tick on which the peak is still held.
    for (int k = 0; k < 54; ++k)
        meter.tick();
    EXPECT_EQ(meter.getPeakReductionDb(), -3.0f); // held 1.2 s
    EXPECT_EQ(meter.getReductionDb(), 0.0f);      // 28 dB/s: back within 5 ticks
    meter.tick();
    // The first tick after the hold falls by 16 / 45 = 0.356 dB, to about -2.644.
    EXPECT_NEAR(meter.getPeakReductionDb(), -3.0f + 16.0f / 45.0f, 1e-5f);
}

TEST_F(ReductionMeterTest, ReadingReleasesAt28DbPerSecond)
{
    float gr = -10.0f;
    LimiterReductionMeter meter([&] { return std::exchange(gr, 0.0f); });
    Host host(meter, 20, 160);
    meter.tick();
    for (int k = 0; k < 9; ++k)
        meter.tick();
    // Nine ticks release 9 * 28 / 45 = 5.6 dB, so the reading is -4.4. It must still be short of 0
    // here, or the rate couldn't be measured.
    EXPECT_NEAR(meter.getReductionDb(), -10.0f + 9.0f * 28.0f / 45.0f, 1e-4f);
}

TEST_F(ReductionMeterTest, ThresholdsOfTheReadingAndActivity)
{
    // Reductions smaller than 0.1 dB read as zero, without a minus sign.
    EXPECT_EQ(LimiterReductionMeter::reductionText(-0.05f), "0.0");
    EXPECT_EQ(LimiterReductionMeter::reductionText(-0.1f), "-0.1");
    EXPECT_EQ(LimiterReductionMeter::reductionText(-12.34f), "-12.3");
    float gr = -0.05f;
    LimiterReductionMeter meter([&] { return gr; });
    Host host(meter, 20, 160);
    meter.tick();
    EXPECT_FALSE(meter.isActive());
    const auto quiet = snapshotOver(meter);
    gr = -0.5f;
    meter.tick();
    EXPECT_TRUE(meter.isActive());
    const auto active = snapshotOver(meter);
    // The badge turns amber.
    EXPECT_LT(quiet.getPixelAt(4, 6).getRed(), 80);
    EXPECT_GT(active.getPixelAt(4, 6).getRed(), 200);
    EXPECT_GT(active.getPixelAt(4, 6).getGreen(), 120);
}

TEST_F(ReductionMeterTest, TooSmallPaintsNothing)
{
    LimiterReductionMeter meter([] { return -6.0f; });
    // Each size fails in one dimension only: the first is tall enough but narrow, the second has
    // the usual width of 20 but is too low.
    for (auto size : {juce::Point<int>(7, 100), juce::Point<int>(20, 23)})
    {
        meter.setSize(size.x, size.y);
        const auto img = snapshotOver(meter, juce::Colours::blue);
        // The comparison is exact, so even a faint translucent stroke would fail.
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                ASSERT_EQ(img.getPixelAt(x, y).getARGB(), juce::Colours::blue.getARGB());
    }
}

TEST_F(ReductionMeterTest, DeepReductionLightsTheWholeBar)
{
    LimiterReductionMeter meter([] { return -20.0f; });
    Host host(meter, 20, 160);
    meter.tick();
    const auto img = snapshotOver(meter);
    // Bar from y = 13 + 2 to 160 - 17 - 2; near its bottom the stripes are lit red.
    const auto px = img.getPixelAt(10, 160 - 17 - 6);
    // The sampled row is 137, four pixels above the bar's lower end at 141.
    EXPECT_GT(px.getRed(), 150);
    EXPECT_LT(px.getGreen(), 80);
    EXPECT_EQ(meter.getPeakReductionDb(), -20.0f);
}

TEST_F(ReductionMeterTest, ReadsTheMasterAndExplainsItself)
{
    MasterProcessor master;
    LimiterReductionMeter meter(master);
    // The text holds non-ASCII characters as UTF-8 bytes, so it has to go through CharPointer_UTF8
    // to compare correctly.
    EXPECT_EQ(meter.getTooltip(),
              juce::String(juce::CharPointer_UTF8("REDU\xc3\x87\xc3\x83O DO LIMITER (GR) \xe2\x80\x94 medidor de compress\xc3\xa3o do "
                                                  "Master True-Peak contra distor\xc3\xa7\xc3\xa3o")));
    master.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer midi;
    for (int k = 0; k < 4; ++k)
    {
        // Refilled for each block because processBlock writes its output into the same buffer.
        for (int i = 0; i < 512; ++i)
            b.setSample(0, i, 2.0f), b.setSample(1, i, 2.0f);
        master.processBlock(b, midi);
    }
    Host host(meter, 20, 160);
    meter.tick();
    EXPECT_NEAR(meter.getReductionDb(), master.getGainReductionDb(), 1e-6f);
    // Bringing 2.0 down to 1.0 alone takes 6.02 dB, so -5 leaves about 1 dB of room.
    EXPECT_LT(meter.getReductionDb(), -5.0f);
}
