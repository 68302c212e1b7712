/*
 * Checks the level meter's arithmetic and the look of the studio's controls. The meter functions
 * are tested by value; the painted tests draw a component into an off-screen image through shot
 * and compare single pixels with exact colours, choosing points where the state under test decides
 * the colour. Popup sizes and button fonts are asked from the skin directly, without painting.
 */
#include "studio/ui/LiveCamLookAndFeel.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

namespace
{
using tavrelstudio::LevelMeter;

struct MeterCase
{
    float level;
    int lit;
    const char* readout;
};

class StudioMeter : public ::testing::TestWithParam<MeterCase>
{};

// Segment i stands for i x 60 / 36 - 60 dB and is lit when below the level.
TEST_P(StudioMeter, LitSegmentsAndReadout)
{
    const auto c = GetParam();
    EXPECT_EQ(LevelMeter::litSegments(c.level), c.lit) << c.level;
    EXPECT_EQ(LevelMeter::readout(c.level), tavreltest::u(c.readout));
}

// A level of 0.5 is -6.02 dB: segment 32 stands for -6.67 dB and is lit, segment 33 for -5 dB and
// is not, so 33 are lit. The comparison is strict: 0.1 is -20 dB, exactly segment 24, which stays
// dark. For the same reason 0.001, at -60 dB, lights nothing, and it shares its readout with zero
// and negative levels.
INSTANTIATE_TEST_SUITE_P(Studio, StudioMeter,
                         ::testing::Values(MeterCase { 1.0f, 36, "0.0 dB" },
                                           MeterCase { 0.5f, 33, "-6.0 dB" }, // up to the segment for -6.7 dB
                                           MeterCase { 0.1f, 24, "-20.0 dB" },
                                           MeterCase { 0.001f, 0, "\xe2\x88\x92\xe2\x88\x9e dB" },
                                           MeterCase { 0.0f, 0, "\xe2\x88\x92\xe2\x88\x9e dB" },
                                           MeterCase { -1.0f, 0, "\xe2\x88\x92\xe2\x88\x9e dB" }));

TEST(StudioMeterColours, LastRedSixAmberRestGreen)
{
    EXPECT_EQ(LevelMeter::segmentColour(35), juce::Colour(0xffd92b40));
    // Amber runs from segment 29 at -11.67 dB to segment 34 at -3.33 dB.
    for (int i = 29; i <= 34; ++i)
        EXPECT_EQ(LevelMeter::segmentColour(i), juce::Colour(0xffdab577)) << i;
    EXPECT_EQ(LevelMeter::segmentColour(28), juce::Colour(0xff3ddc84));
    EXPECT_EQ(LevelMeter::segmentColour(0), juce::Colour(0xff3ddc84));
    EXPECT_NEAR(LevelMeter::segmentDb(32), -6.667f, 1e-3);
}

class StudioSkin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
    }
    // Declared before skin, so JUCE is initialised before the skin is built and shut down after it
    // is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    tavrelstudio::LiveCamLookAndFeel skin;

    // Needs no window. The image starts transparent, so the alpha of what was painted can be read
    // back, and the inner braces end the Graphics before the image is saved or sampled.
    static juce::Image shot(juce::Component& c, const juce::String& name)
    {
        juce::Image img(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        {
            juce::Graphics g(img);
            c.paintEntireComponent(g, false);
        }
        tavreltest::writePng(img, tavreltest::reviewShotFile("studio-skin-" + name + ".png"));
        return img;
    }
};

TEST_F(StudioSkin, MeterPaintsLitSegmentsAtTheirPlaces)
{
    LevelMeter meter;
    meter.setSize(280, 18);
    meter.setLevel(0.5f);
    const auto img = shot(meter, "meter-half");
    // Area 232 wide, 36 segments of 6.44 px; the centre of segment i at i x 6.44 + 2.2, y 8.
    const auto segmentPixel = [&](int i) { return img.getPixelAt((int) ((float) i * 232.0f / 36.0f + 2.2f), 8); };
    EXPECT_EQ(segmentPixel(0), juce::Colour(0xff3ddc84));
    EXPECT_EQ(segmentPixel(30), juce::Colour(0xffdab577));
    // Level 0.5 lights segments 0 to 32, so 32 and 33 are the two sides of the edge.
    EXPECT_EQ(segmentPixel(32), juce::Colour(0xffdab577));
    EXPECT_NE(segmentPixel(33), juce::Colour(0xffdab577)); // unlit
    EXPECT_NE(segmentPixel(35), juce::Colour(0xffd92b40));
}

TEST_F(StudioSkin, DisabledRecordButtonStaysRedAtReducedOpacity)
{
    juce::TextButton record("Gravar " + tavreltest::u("vídeo"));
    record.setComponentID("liveCamRecord");
    record.getProperties().set("liveCamIcon", "record");
    record.setLookAndFeel(&skin);
    record.setSize(210, 48);
    const auto enabled = shot(record, "record-enabled").getPixelAt(200, 6);
    record.setEnabled(false);
    // The image stores premultiplied bytes: alpha 0.35 is 89 of 255 and red 217 is kept as about
    // 76. Dividing back gives about 218, and this rounding is why red has a tolerance of 4.
    const auto disabled = shot(record, "record-disabled").getPixelAt(200, 6);
    // A component does not own its look and feel, so each button is detached before it is
    // destroyed.
    record.setLookAndFeel(nullptr);
    EXPECT_EQ(enabled, juce::Colour(0xffd92b40));
    // Red at 0.35 opacity over a transparent image.
    EXPECT_NEAR(disabled.getRed(), 0xd9, 4); // un-premultiplied from a 0.35 alpha
    EXPECT_NEAR(disabled.getFloatAlpha(), 0.35f, 0.01f);

    // Another button toggled on is dark red with an accent outline, off it is the panel colour.
    juce::TextButton mode("DAW + webcam");
    mode.setLookAndFeel(&skin);
    mode.setSize(170, 32);
    EXPECT_EQ(shot(mode, "mode-off").getPixelAt(6, 16), juce::Colour(0xff1c1c24));
    mode.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(shot(mode, "mode-on").getPixelAt(6, 16), juce::Colour(0xff2a1219));
    mode.setLookAndFeel(nullptr);
}

TEST_F(StudioSkin, SwitchTrackAndKnob)
{
    juce::ToggleButton mirror("Espelhar");
    mirror.setLookAndFeel(&skin);
    mirror.setSize(126, 30);
    auto off = shot(mirror, "switch-off");
    EXPECT_EQ(off.getPixelAt(26, 15), juce::Colour(0xff2b2b36)); // track, knob at the left
    // The knob covers x = 8 when off and x = 20 when on, so the track has to be sampled at a
    // different place in each state.
    EXPECT_EQ(off.getPixelAt(8, 15), juce::Colour(0xfff5f3f4));
    mirror.setToggleState(true, juce::dontSendNotification);
    auto on = shot(mirror, "switch-on");
    EXPECT_EQ(on.getPixelAt(4, 15), juce::Colour(0xffd92b40)); // track, knob at the right
    EXPECT_EQ(on.getPixelAt(20, 15), juce::Colour(0xfff5f3f4));
    mirror.setLookAndFeel(nullptr);
}

TEST_F(StudioSkin, PopupRowsAndSeparators)
{
    int w = 0, h = 0;
    for (const int standard : { 10, 24, 60 })
    {
        // A separator is 50 by 9 whatever the standard item height.
        skin.getIdealPopupMenuItemSize({}, true, standard, w, h);
        EXPECT_EQ(h, 9) << standard;
        EXPECT_EQ(w, 50);
    }
    skin.getIdealPopupMenuItemSize("Entrada 1", false, 20, w, h);
    // The standard height counts only above a minimum: 20 is raised to 34, while 40 is kept. Touch
    // mode raises the minimum to 44.
    EXPECT_EQ(h, 34);
    EXPECT_EQ(w, skin.getPopupMenuFont().getStringWidth("Entrada 1") + 100);
    skin.getIdealPopupMenuItemSize("Entrada 1", false, 40, w, h);
    EXPECT_EQ(h, 40);
    skin.touch = true;
    skin.getIdealPopupMenuItemSize("Entrada 1", false, 20, w, h);
    EXPECT_EQ(h, 44);
}

TEST_F(StudioSkin, ButtonFontSizes)
{
    juce::TextButton b("x");
    EXPECT_EQ(skin.getTextButtonFont(b, 34).getHeight(), 12.5f);
    EXPECT_EQ(skin.getTextButtonFont(b, 48).getHeight(), 14.0f);
    // This property belongs to the one button, unlike skin.touch, and keeps the smaller font at a
    // height that otherwise gets 14.
    b.getProperties().set("tavrelCamTouch", true);
    EXPECT_EQ(skin.getTextButtonFont(b, 48).getHeight(), 12.5f);
    EXPECT_TRUE(skin.getTextButtonFont(b, 48).isBold());
}
} // namespace
