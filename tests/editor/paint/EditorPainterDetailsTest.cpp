/*
 * Checks single details of the editor's painting: a test fills in an EditorPaintModel, paints it
 * through recordPaint and searches the recorded fills and images for the expected colour and
 * rectangle. The models are either bare ones, given just the detail in question, or a sample view
 * with a few flags changed. One test paints nothing and instead checks how fader marks and the
 * status dot are derived from live components.
 */
#include "PaintTestSupport.h"

using juce::Colour;
using juce::Rectangle;
using paintsamples::View;
using painttest::hasFillAt;
using painttest::recordPaint;

namespace
{
// Sets only the bounds and the layout flag and leaves the rest at its defaults, so each test adds
// the parts it looks for.
editorpaint::EditorPaintModel bareModel (bool wide)
{
    editorpaint::EditorPaintModel m;
    m.localBounds = { 0, 0, 1000, 600 };
    m.wideMixerLayout = wide;
    return m;
}
} // namespace

// The 0 dB ticks of a vertical fader, worked by hand: master (size 10) gap
// max(5, 5.5) and tick max(7, 8.5); focused strip (size 13) gap 7.15 and tick 11.05.
TEST (EditorPainterDetails, UnityMarkTicks)
{
    auto m = bareModel (true);
    // The values are visible, horizontal, bounds and the 0 dB position along the fader. The mark
    // therefore lies at y 50 + 60 = 110, around the centre line x 100 + 40 / 2 = 120.
    m.masterFaderMark = { true, false, { 100, 50, 40, 200 }, 60.0f };
    m.focusLayoutActive = true;
    m.selectedChannel = 2;
    m.strips[2].fader = { true, true, { 300, 400, 200, 30 }, 150.0f };
    const auto rec = recordPaint (m);
    const auto tick = Colour (0xffffffff).withMultipliedAlpha (0.4f);
    // The left tick runs from x 106 to 114.5 and the right one from 125.5 to 134. Taking 0.75 off
    // y 110 centres the 1.5 thick line on the mark.
    EXPECT_TRUE (hasFillAt (rec, tick, { 120 - 5.5f - 8.5f, 50 + 60 - 0.75f, 8.5f, 1.5f }));
    EXPECT_TRUE (hasFillAt (rec, tick, { 120 + 5.5f, 50 + 60 - 0.75f, 8.5f, 1.5f }));
    EXPECT_TRUE (hasFillAt (rec, tick, { 300 + 150 - 0.75f, 402, 1.5f, 10 })) << "horizontal tick, at most 10 long";

    // Outside focus mode the strip fader has no mark.
    m.focusLayoutActive = false;
    EXPECT_FALSE (hasFillAt (recordPaint (m), tick, { 300 + 150 - 0.75f, 402, 1.5f, 10 }));
}

TEST (EditorPainterDetails, UnityMarkAndStatusFromComponents)
{
    juce::Component editor, group;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    editor.setBounds (0, 0, 600, 400);
    group.setBounds (40, 30, 200, 300);
    slider.setBounds (10, 20, 30, 200);
    editor.addAndMakeVisible (group);
    group.addAndMakeVisible (slider);
    auto mark = editorpaint::EditorPainter::unityMarkFor (slider, 1.0, editor);
    EXPECT_TRUE (mark.visible);
    EXPECT_FALSE (mark.horizontal);
    // The group's origin (40, 30) plus the slider's (10, 20) gives (50, 50): the bounds are in the
    // editor's coordinates, not the parent's.
    EXPECT_EQ (mark.bounds, Rectangle<int> (50, 50, 30, 200));
    // The position counts from the top of the 200 high slider, so the maximum value must fall in
    // the upper half.
    EXPECT_LT (mark.position, 100.0f) << "the top end of a vertical fader";
    slider.setVisible (false);
    EXPECT_FALSE (editorpaint::EditorPainter::unityMarkFor (slider, 1.0, editor).visible);

    juce::Label status;
    status.setBounds (200, 12, 300, 26);
    status.setText ("Pronto", juce::dontSendNotification);
    editor.addAndMakeVisible (status);
    const auto dot = editorpaint::EditorPainter::statusDotFor (status, Colour (0xff6fcf6f));
    EXPECT_EQ (dot.labelBounds, status.getBounds());
    // The width depends on the font in use, so only a lower bound is checked.
    EXPECT_GT (dot.textWidth, 10.0f);
    status.setVisible (false);
    EXPECT_TRUE (editorpaint::EditorPainter::statusDotFor (status, Colour (0xff6fcf6f)).labelBounds.isEmpty());
}

// The narrow empty strip's large plus: at the glyph centre when set, else 42
// above the add button, and not at all when that lies less than 58 below the card's top.
TEST (EditorPainterDetails, LargePlusPlacement)
{
    struct Case { bool glyph; int addY; bool drawn; float cy; };
    // The card's top is at 100. An add button at 300 puts the plus at 300 - 42 = 258, far enough
    // down; one at 160 would put it at 118, only 18 below the top, so nothing is drawn.
    const Case cases[] = { { true, 300, true, 150.0f }, { false, 300, true, 258.0f }, { false, 160, false, 0.0f } };
    for (auto& c : cases)
    {
        auto m = bareModel (false);
        auto& s = m.strips[0];
        s.bounds = { 100, 100, 140, 400 };
        s.addButton = { 110, c.addY, 120, 40 };
        s.hasGlyphCentre = c.glyph;
        s.glyphCentre = { 170.0f, 150.0f };
        const auto rec = recordPaint (m);
        const auto cross = Colour (0xffa3a1ad).withMultipliedAlpha (0.7f);
        EXPECT_EQ (! rec.fillsIn (cross).empty(), c.drawn) << c.addY;
        if (c.drawn)
        {
            // This is the horizontal arm, 22 by 2.2, centred on x 170, the middle of the card (100
            // + 140 / 2).
            EXPECT_TRUE (hasFillAt (rec, cross, { 170 - 11, c.cy - 1.1f, 22, 2.2f }, 0.1f)) << c.addY;
        }
    }
}

TEST (EditorPainterDetails, ChipFocusRingAndMasterChip)
{
    auto m = paintsamples::sampleModel (1280, 720, View::focusMaster);
    m.strips[3].chipHasFocus = true;
    m.masterChipHasFocus = true;
    const auto rec = recordPaint (m);
    const auto ring = Colour (0xffffffff).withMultipliedAlpha (0.9f);
    for (auto area : { m.strips[3].chipArea, m.masterChipArea })
    {
        // The ring is expected one pixel inside the chip on every side.
        const auto r = area.toFloat();
        EXPECT_TRUE (hasFillAt (rec, ring, { r.getX() + 1, r.getY() + 1, r.getWidth() - 2, r.getHeight() - 2 }, 0.1f)) << area.toString();
    }
    const auto chip = m.masterChipArea.toFloat();
    EXPECT_TRUE (hasFillAt (rec, Colour (0xffff5a6e), { chip.getX() + 8, chip.getBottom() - 4, chip.getWidth() - 16, 3 }))
        << "the master chip's underline while the master is shown";
    // With the master shown no channel chip is selected.
    EXPECT_TRUE (rec.fillsIn (Colour (0xff66818a)).empty());
}

TEST (EditorPainterDetails, ArtworkTileAndDivider)
{
    auto m = bareModel (false);
    m.masterArtworkArea = { 600, 100, 200, 40 };
    m.masterArtworkName = "BigSky";
    m.masterDividerArea = { 600, 300, 200, 1 };
    const auto rec = recordPaint (m);
    bool tile = false;
    // An image counts as the tile when it lies within the artwork area grown by one pixel, which
    // allows for edges slightly outside it.
    for (auto& op : rec.images())
        tile = tile || m.masterArtworkArea.toFloat().expanded (1).contains (op.bounds);
    EXPECT_TRUE (tile);
    // The divider is a pair of lines: a dark one on the area itself at y 300 and a faint light one
    // directly below it at 301.
    EXPECT_TRUE (hasFillAt (rec, Colour (0xff000000).withMultipliedAlpha (0.55f), { 600, 300, 200, 1 }));
    EXPECT_TRUE (hasFillAt (rec, Colour (0xffffffff).withMultipliedAlpha (0.06f), { 600, 301, 200, 1 }));
}
