// Where the on-screen pedals stand: box fitting, the default area and the
// free regions for hand-made panel layouts, the default boxes, the region
// search and its fallback corner. Every expected box is worked by hand from
// the placement rules (exact fractions 29/20 and 2/5, halves away from zero).
#include "nord/ui/canvas/PedalPlacement.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include "support/RectanglePrinting.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tavreldaw::nord;
using R = juce::Rectangle<int>;


namespace
{
// The one-row panel of a 1200 × 600 canvas: 1200 wide, centred (y 147, 306 high).
PanelLayout oneRow()
{
    PanelLayout l;
    l.panel = { 0.0f, 147.0f, 1200.0f, 306.0f };
    l.upperRow = l.panel;
    l.keyboardTop = 147.0f + 1200.0f / 2130.0f * 253.0f;
    return l;
}

// A two-row panel in a 1400 × 700 canvas: rows from x 300 (320) to 1100, the
// keyboard from y 400.
PanelLayout twoRows(float left = 300.0f)
{
    PanelLayout l;
    l.split = true;
    l.upperClip = { left, 40.0f, 1100.0f - left, 150.0f };
    l.lowerClip = { left + 20.0f, 220.0f, 1080.0f - left, 140.0f };
    l.upperRow = l.upperClip;
    l.lowerRow = l.lowerClip;
    l.keyboardTop = 400.0f;
    l.panel = { 0.0f, 300.0f, 1400.0f, 357.6f };
    return l;
}
} // namespace

TEST(PedalPlacement, FitPedalBoxTakesTheLargestShapeCentredInTheRegion)
{
    struct Case
    {
        R region;
        int maxWidth;
        R box;
    } const cases[] = {
        // Upright: d = min(286, 260, round(482 × 20/29) = 332) = 260; height 260 × 29/20 + 18 = 395.
        { { 0, 0, 300, 500 }, 260, { 13, 52, 274, 395 } },
        // Flat (1000 > 1.6 × 200): maxWidth 260 × 8/10 = 208; height round(83.2) + 18 = 101.
        { { 0, 0, 1000, 200 }, 260, { 389, 49, 222, 101 } },
        // Flat, limited by the width: d = 100 - 14 = 86; height round(34.4) + 18 = 52.
        { { 10, 20, 100, 60 }, 260, { 10, 24, 100, 52 } },
        // Upright, limited by the height: d = round(174 × 20/29) = 120 exactly; 134 × 192.
        { { 8, 8, 284, 192 }, 260, { 83, 8, 134, 192 } },
        { { 0, 0, 0, 50 }, 260, {} },
        { { 0, 0, 50, -3 }, 260, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(pedalplacement::fitPedalBox(c.region, c.maxWidth), c.box) << c.region.toString();
}

TEST(PedalPlacement, TheDefaultAreaFollowsTheLayout)
{
    const R canvas1 { 0, 0, 1200, 600 }, canvas2 { 0, 0, 1400, 700 };
    // One row: (0.03 × 1200, 8, 0.72 × 1200, 147 + 29 × 1200/2130 - 8 = 155.3).
    EXPECT_EQ(pedalplacement::defaultArea(canvas1, oneRow()), R(36, 8, 864, 155));
    // Two rows with room on the left (300 - 16 ≥ 150): the column left of the rows.
    EXPECT_EQ(pedalplacement::defaultArea(canvas2, twoRows()), R(8, 8, 284, 384));
    // Two rows without it: the left 60 % of the keyboard strip.
    EXPECT_EQ(pedalplacement::defaultArea(canvas2, twoRows(100.0f)), R(8, 408, 824, 284));
}

TEST(PedalPlacement, TheCandidateRegionsAreInsetAndSmallOnesDropped)
{
    // One row: above the panel (down to 29 units below its top) and below it.
    const auto one = pedalplacement::candidateRegions({ 0, 0, 1200, 600 }, oneRow());
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0], (PedalRegion { { 8, 8, 1184, 147 }, false }));
    EXPECT_EQ(one[1], (PedalRegion { { 8, 461, 1184, 131 }, true }));

    // Two rows: left and right of the rows; the 40-px bands above the upper
    // row and between the lower row and the keyboard are too low after the insets.
    const auto two = pedalplacement::candidateRegions({ 0, 0, 1400, 700 }, twoRows());
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].area, R(8, 8, 284, 384));
    EXPECT_EQ(two[1].area, R(1108, 8, 284, 384));
}

TEST(PedalPlacement, DefaultBoxesForOneOrBothPedals)
{
    struct Case
    {
        R area;
        bool reverb, pad;
        R reverbBox, padBox;
    } const cases[] = {
        // Wide area: a box for the left half (200 × 288), the reverb pedal first, the pad pedal beside it.
        { { 0, 0, 400, 300 }, true, true, { 0, 12, 200, 288 }, { 200, 12, 200, 288 } },
        // Tall area: the reverb pedal at the bottom, the pad pedal stacked above it.
        { { 0, 0, 300, 800 }, true, true, { 13, 405, 274, 395 }, { 13, 10, 274, 395 } },
        // The pad pedal alone takes the whole area, on its bottom edge.
        { { 0, 0, 400, 300 }, false, true, {}, { 96, 1, 208, 299 } },
        { { 8, 8, 284, 384 }, false, true, {}, { 17, 9, 266, 383 } },
        // A flat box stands at its region's left edge.
        { { 50, 0, 1000, 200 }, true, false, { 50, 99, 222, 101 }, {} },
        { { 0, 0, 400, 300 }, false, false, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto b = pedalplacement::defaultBoxes(c.area, c.reverb, c.pad);
        EXPECT_EQ(b.reverb, c.reverbBox) << c.area.toString();
        EXPECT_EQ(b.pad, c.padBox) << c.area.toString();
    }
}

TEST(PedalPlacement, SmallDefaultBoxesHandOverToTheSearch)
{
    // Two rows with a narrow left column: both default boxes 134 wide, upright.
    const auto boxes = pedalplacement::defaultBoxes({ 8, 8, 284, 384 }, true, true);
    EXPECT_EQ(boxes.reverb, R(83, 200, 134, 192));
    EXPECT_EQ(boxes.pad, R(83, 8, 134, 192));
    EXPECT_TRUE(pedalplacement::tooSmallForDefault(boxes.reverb));
    EXPECT_FALSE(pedalplacement::tooSmallForDefault({ 0, 0, 150, 200 }));
    EXPECT_TRUE(pedalplacement::tooSmallForDefault({ 0, 0, 199, 100 })); // flat: under 200
    EXPECT_FALSE(pedalplacement::tooSmallForDefault({ 0, 0, 200, 100 }));
}

TEST(PedalPlacement, TheSearchFindsTheBestArrangement)
{
    struct Case
    {
        const char* what;
        std::vector<PedalRegion> regions;
        bool reverb, pad;
        R reverbBox, padBox;
    };
    const Case cases[] = {
        // Very wide and low: flat boxes capped at 416 + 14, side by side about the middle.
        { "wide and low",
          { { { 0, 0, 2000, 200 }, false } },
          true,
          true,
          { 570, 16, 430, 184 },
          { 1000, 16, 430, 184 } },
        { "wide and low, one pedal", { { { 0, 0, 2000, 200 }, false } }, false, true, {}, { 785, 16, 430, 184 } },
        // Below the panel the pedals hang from the region's top edge.
        { "below the panel", { { { 0, 500, 2000, 200 }, true } }, true, false, { 785, 500, 430, 184 }, {} },
        // An upright box is never wider than 274.
        { "narrow and tall", { { { 0, 0, 300, 1000 }, false } }, true, false, { 13, 605, 274, 395 }, {} },
        // Two columns beside the rows: one pedal in each beats stacking both in one
        // (1.773 against 1.42 × 1.15 × 1.03).
        { "two columns",
          { { { 8, 8, 284, 384 }, false }, { { 1108, 8, 284, 384 }, false } },
          true,
          true,
          { 17, 9, 266, 383 },
          { 1117, 9, 266, 383 } },
        // One column only: stacked flat boxes (upright halves would be too narrow).
        { "one column", { { { 8, 8, 284, 384 }, false } }, true, true, { 8, 266, 284, 126 }, { 8, 140, 284, 126 } },
    };
    for (const auto& c : cases)
    {
        bool fellBack = true;
        const auto b =
            pedalplacement::searchPlacement(c.regions, { 0, 0, 2400, 1200 }, 1200, c.reverb, c.pad, &fellBack);
        EXPECT_FALSE(fellBack) << c.what;
        EXPECT_EQ(b.reverb, c.reverbBox) << c.what;
        EXPECT_EQ(b.pad, c.padBox) << c.what;
    }
}

TEST(PedalPlacement, WithNoFreeRegionTwoFlatBoxesStandInTheTopLeftCorner)
{
    struct Case
    {
        R canvas;
        int panelTop;
        bool reverb, pad;
        R reverbBox, padBox;
    } const cases[] = {
        // N = (600 - 24) / 2 = 288: O = 230, boxes 244 × 110; above the panel's top at 70.
        { { 100, 50, 600, 300 }, 70, true, true, { 108, -40, 244, 110 }, { 356, -40, 244, 110 } },
        // N = 138: O = 124, boxes 138 × 68, the pad pedal 124 + 26 px from the left edge.
        { { 100, 50, 300, 300 }, 400, true, true, { 108, 58, 138, 68 }, { 250, 58, 138, 68 } },
        // N = 88: O = 120, boxes 134 × 66; the pad pedal alone at 8 px.
        { { 0, 0, 200, 300 }, 400, false, true, {}, { 8, 8, 134, 66 } },
    };
    for (const auto& c : cases)
    {
        bool fellBack = false;
        const auto b = pedalplacement::searchPlacement({}, c.canvas, c.panelTop, c.reverb, c.pad, &fellBack);
        EXPECT_TRUE(fellBack);
        EXPECT_EQ(b.reverb, c.reverbBox) << c.canvas.toString();
        EXPECT_EQ(b.pad, c.padBox) << c.canvas.toString();
    }

    // A low one-row canvas leaves no region of 60 × 40 after the insets.
    TimbresProcessor* none = nullptr;
    NordStage4FaithfulCanvas<TimbresProcessor> canvas(none, 0);
    canvas.setBounds(0, 0, 1200, 320);
    EXPECT_TRUE(canvas.pedalRegions().empty());
}
