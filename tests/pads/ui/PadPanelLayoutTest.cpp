// Where the pad panel puts its parts, worked out by hand from the layout rules
// for a few sizes: the default 640 x 470, the compact threshold on each side,
// narrow and wide panels, and the height at which the banner goes.
#include "pads/ui/PadPanelLayout.h"
#include "pads/ui/PadPanel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using R = juce::Rectangle<int>;

struct LayoutCase
{
    const char* name;
    int width, height;
    bool desktopShell;
    bool compact;
    R outer, inner, keyArea, volumeKnob, cutoffKnob, stop, edit;
    juce::Rectangle<float> banner;
    float cellWidth, cellHeight;
};

class PadPanelLayoutCases : public ::testing::TestWithParam<LayoutCase>
{};
} // namespace

TEST_P(PadPanelLayoutCases, PartsSitWhereTheRulesPutThem)
{
    const auto& c = GetParam();
    const auto l = padpanellayout::compute(c.width, c.height, c.desktopShell);
    EXPECT_EQ(l.compact, c.compact);
    EXPECT_EQ(l.outer, c.outer);
    EXPECT_EQ(l.inner, c.inner);
    EXPECT_EQ(l.keyArea, c.keyArea);
    EXPECT_EQ(l.volumeKnob, c.volumeKnob);
    EXPECT_EQ(l.cutoffKnob, c.cutoffKnob);
    EXPECT_EQ(l.stopButton, c.stop);
    EXPECT_EQ(l.editButton, c.edit);
    EXPECT_EQ(l.banner, c.banner);
    EXPECT_NEAR(l.keyCells[0].getWidth(), c.cellWidth, 1.0e-3);
    EXPECT_NEAR(l.keyCells[0].getHeight(), c.cellHeight, 1.0e-3);
    // The close cross sits in the hit square at the outer area's top-right corner.
    EXPECT_EQ(l.closeHitArea, R(l.outer.getRight() - 44, l.outer.getY(), 44, 44));
    EXPECT_EQ(l.closeButton, R(l.outer.getRight() - 35, l.outer.getY() + 11, 26, 22));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PadPanelLayoutCases,
                         ::testing::Values(
                             // Default size: 12 px card margin, 18/14 inner margins, banner of 52 px.
                             LayoutCase { "default",
                                          640,
                                          470,
                                          false,
                                          false,
                                          R(12, 12, 616, 446),
                                          R(30, 26, 580, 418),
                                          R(30, 56, 580, 322),
                                          R(49, 389, 44, 44),
                                          R(136, 389, 44, 44),
                                          R(442, 395, 168, 44),
                                          R(352, 395, 84, 44),
                                          { 30, 56, 580, 52 },
                                          566.0f / 3.0f,
                                          237.0f / 4.0f },
                             // One pixel short of the width: compact margins and 38 px knobs on stage.
                             LayoutCase { "469x600",
                                          469,
                                          600,
                                          false,
                                          true,
                                          R(8, 8, 453, 584),
                                          R(20, 18, 429, 564),
                                          R(20, 40, 429, 486),
                                          R(35, 533, 38, 38),
                                          R(108, 533, 38, 38),
                                          R(303, 536, 146, 44),
                                          R(225, 536, 72, 44),
                                          { 20, 40, 429, 40 },
                                          419.0f / 3.0f,
                                          423.0f / 4.0f },
                             // The same with the flat desktop look keeps 44 px knobs.
                             LayoutCase { "469x600 flat",
                                          469,
                                          600,
                                          true,
                                          true,
                                          R(8, 8, 453, 584),
                                          R(20, 18, 429, 564),
                                          R(20, 40, 429, 486),
                                          R(32, 530, 44, 44),
                                          R(105, 530, 44, 44),
                                          R(303, 536, 146, 44),
                                          R(225, 536, 72, 44),
                                          { 20, 40, 429, 40 },
                                          419.0f / 3.0f,
                                          423.0f / 4.0f },
                             // Exactly at both thresholds: not compact.
                             LayoutCase { "470x360",
                                          470,
                                          360,
                                          false,
                                          false,
                                          R(12, 12, 446, 336),
                                          R(30, 26, 410, 308),
                                          R(30, 56, 410, 212),
                                          R(49, 279, 44, 44),
                                          R(136, 279, 44, 44),
                                          R(272, 285, 168, 44),
                                          R(204, 285, 62, 44),
                                          {},
                                          396.0f / 3.0f,
                                          191.0f / 4.0f },
                             LayoutCase { "600 wide",
                                          600,
                                          470,
                                          false,
                                          false,
                                          R(12, 12, 576, 446),
                                          R(30, 26, 540, 418),
                                          R(30, 56, 540, 322),
                                          R(49, 389, 44, 44),
                                          R(136, 389, 44, 44),
                                          R(402, 395, 168, 44),
                                          R(312, 395, 84, 44),
                                          { 30, 56, 540, 52 },
                                          526.0f / 3.0f,
                                          237.0f / 4.0f },
                             // So narrow that the buttons keep a pixel and what is left.
                             LayoutCase { "200 wide",
                                          200,
                                          470,
                                          false,
                                          true,
                                          R(8, 8, 184, 454),
                                          R(20, 18, 160, 434),
                                          R(20, 40, 160, 356),
                                          R(35, 403, 38, 38),
                                          R(108, 403, 38, 38),
                                          R(179, 406, 1, 44),
                                          R(166, 406, 7, 44),
                                          { 20, 40, 160, 40 },
                                          150.0f / 3.0f,
                                          293.0f / 4.0f }),
                         [](const auto& info) {
                             return juce::String(info.param.name)
                                 .replaceCharacters(" x", "_x")
                                 .retainCharacters("abcdefghijklmnopqrstuvwxyz0123456789_")
                                 .toStdString();
                         });

// The banner needs a key area of 3 gaps + banner gap + 200 px: 232 px of key
// area (panel 380 high) has none and the cells take it all, 233 px has 24.
TEST(PadPanelLayout, BannerGoesBelowTwoHundredPixelsOfCells)
{
    const auto without = padpanellayout::compute(640, 380, false);
    EXPECT_EQ(without.keyArea.getHeight(), 232);
    EXPECT_TRUE(without.banner.isEmpty());
    EXPECT_FLOAT_EQ(without.keyCells[0].getY(), (float) without.keyArea.getY());
    const auto with = padpanellayout::compute(640, 381, false);
    EXPECT_EQ(with.banner.getHeight(), 24.0f);
    EXPECT_FLOAT_EQ(with.keyCells[0].getY(), with.banner.getBottom() + 12.0f);
}

// Rows read C C# D / D# E F / F# G G# / A A# B.
TEST(PadPanelLayout, CellsRunByRowsOfThree)
{
    const auto l = padpanellayout::compute(640, 470, false);
    const float g = 7.0f;
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(l.keyCells[(size_t) i].getX(), 30.0f + (float) (i % 3) * (566.0f / 3.0f + g), 1.0e-3);
        EXPECT_NEAR(l.keyCells[(size_t) i].getY(), 120.0f + (float) (i / 3) * (237.0f / 4.0f + g), 1.0e-3);
    }
}

TEST(PadPanelTexts, KnobLabels)
{
    const struct
    {
        double value;
        const char* text;
    } cutoff[] = { { 1.0, "CORTE  aberto" },
                   { 0.999, "CORTE  aberto" },
                   { 0.5, "CORTE  1.5 kHz" },
                   { 0.0, "CORTE  120 Hz" },
                   { 0.3, "CORTE  550 Hz" } };
    for (const auto& c : cutoff)
        EXPECT_EQ(PadPanel::cutoffText(c.value), c.text) << c.value;
    EXPECT_EQ(PadPanel::volumeText(0.9), "VOLUME  90%");
    EXPECT_EQ(PadPanel::volumeText(1.5), "VOLUME  150%");
    EXPECT_EQ(padKeyName(-3), "C");
    EXPECT_EQ(padKeyName(6), "F#");
    EXPECT_EQ(padKeyName(14), "B");
}

// While a tone plays the banner's top line holds "TOM", the pad's name and the
// playing state: at every panel size with a banner the state's rectangle holds
// its whole text in the font it is drawn with, and neither the name nor "TOM"
// reaches into it (the name is drawn right-aligned, so a shared right edge
// would put "NORD · Sine" under "● TOCANDO").
TEST(PadPanelLayout, ThePlayingStateNeverOverlapsThePadName)
{
    const juce::Font stateFont(9.5f, juce::Font::bold);
    const juce::Font nameFont(9.0f, juce::Font::bold);
    const struct
    {
        int width, height;
        bool flat;
    } sizes[] = { { 640, 470, false }, { 640, 470, true },  { 469, 600, false }, { 470, 360, true },
                  { 600, 420, false }, { 1024, 700, false }, { 381, 600, false }, { 640, 381, false } };
    for (const auto& size : sizes)
        for (const char* state : { "\xe2\x97\x8f TOCANDO", "\xe2\x97\x8f TOCANDO \xe2\x80\xa2 MIDI" })
        {
            const auto l = padpanellayout::compute(size.width, size.height, size.flat);
            if (l.banner.isEmpty())
                continue;
            const auto text = juce::String::fromUTF8(state);
            const int textWidth = (int) std::ceil(stateFont.getStringWidthFloat(text));
            SCOPED_TRACE(juce::String(size.width) + "x" + juce::String(size.height) + " " + text);
            const auto c = padpanellayout::playingCaption(l.banner, textWidth);
            const auto banner = l.banner.toNearestInt();
            EXPECT_TRUE(banner.contains(c.state));
            EXPECT_GE(c.state.getWidth(), textWidth) << "the state is cut";
            EXPECT_LE(c.state.getRight(), banner.getRight() - 14);
            EXPECT_FALSE(c.tom.intersects(c.state));
            if (c.name.isEmpty())
                continue;
            EXPECT_TRUE(banner.contains(c.name));
            EXPECT_LE(c.name.getRight(), c.state.getX() - 1) << "the name runs under the state";
            EXPECT_FALSE(c.name.intersects(c.tom));
        }

    // At the default size "NORD · Sine" fits its area whole.
    const auto l = padpanellayout::compute(640, 470, false);
    const auto c = padpanellayout::playingCaption(
        l.banner, (int) std::ceil(stateFont.getStringWidthFloat(juce::String::fromUTF8("\xe2\x97\x8f TOCANDO"))));
    EXPECT_GE((float) c.name.getWidth(), nameFont.getStringWidthFloat(juce::String::fromUTF8("NORD \xc2\xb7 Sine")));
}
