/*
 * Checks how the JUCE look-and-feel object lf draws and lays out meters, menus, combo boxes,
 * tooltips, scroll bars, title bars, sliders and knobs. The drawing tests pass a Graphics built on
 * a RecordingContext, then read back the recorded fills and glyphs and compare colours, bounds and
 * counts. Layout methods are checked through the sizes, rectangles and fonts they give. Several
 * expectations pick a fill by its index, so the order in which the skin paints is part of what is
 * tested. The fixture's two parents, compact and desktop, select different looks, so a widget has
 * to be inside one of them before it is drawn.
 */
#include "SkinTestSupport.h"
#include "ui/skin/TavrelLiveSkin.h"

#include <cmath>
#include <limits>

using namespace juce;
using tavreltest::near;

// Segment i lights when (i + 0.35) / 12 <= level: 0.5 lights i = 0..5, 0.9 lights 0..10.
TEST_F (SkinDrawingTest, LevelMeterSegments)
{
    // The field lit is the number of segments whose colour differs from the unlit one. The first
    // limit is 0.35 / 12, about 0.029, so 0.002 lights nothing and 0.03 lights segment 0; the last
    // is 11.35 / 12, about 0.946, so 0.99 lights all twelve.
    struct Case { float level; int lit; };
    // NaN compares false with any number, so it has to leave the meter dark, as a negative level
    // does. Levels above 1 stop at twelve.
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { -0.1f, 0 }, { 0.002f, 0 }, { 0.03f, 1 },
        { 0.5f, 6 }, { 0.9f, 11 }, { 0.99f, 12 }, { 1.0f, 12 }, { 3.0f, 12 },
    };
    for (auto tc : cases)
    {
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawLevelMeter (g, 200, 20, tc.level);
        const auto fills = rec.fills();
        // The count is the same at each tested level because unlit segments are painted too, in
        // their own dark colour. It has to hold before the indexed reads below.
        ASSERT_EQ (fills.size(), 14u) << tc.level;  // background, outline, 12 segments
        int lit = 0;
        for (size_t i = 2; i < fills.size(); ++i)
            if (fills[i].colour != Colour (0xff252a32))
                ++lit;
        EXPECT_EQ (lit, tc.lit) << tc.level;
        // Segment 11 is lit only on a full meter, so red can be checked here alone; segment 8 is
        // amber and segment 0 green.
        if (tc.lit == 12)
        {
            EXPECT_EQ (fills.back().colour.getARGB(), 0xffff1744u);
            EXPECT_EQ (fills[2 + 8].colour.getARGB(), 0xfff4b73bu);
            EXPECT_EQ (fills[2].colour.getARGB(), 0xff3ddc84u);
        }
        // Segment 0 at (5.5, 5.5), width (189 - 22) / 12.
        const float sw = (199.0f - 10.0f - 22.0f) / 12.0f;
        // For this meter sw is 167 / 12, about 13.92.
        EXPECT_TRUE (near (fills[2].bounds, { 5.5f, 5.5f, sw, 9.0f }));
    }
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    // The same formula gives (29 - 10 - 22) / 12 = -0.25 at a width of 30, so the background and
    // the outline are all that is painted.
    lf.drawLevelMeter (g, 30, 20, 1.0f);  // segment width below 0.5: frame only
    EXPECT_EQ (rec.fills().size(), 2u);
}

// The flags after the area are, in JUCE's order, separator, active, highlighted, ticked and
// submenu. Each block has its own recorder, so that index 0 is the first thing that item painted.
TEST_F (SkinDrawingTest, PopupMenuItemRules)
{
    {
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        // An active, highlighted row paints its face first, 2 in from the sides and 1 from top and
        // bottom. The placeholder loses its angle brackets and gains a capital when drawn.
        lf.drawPopupMenuItem (g, { 0, 0, 200, 34 }, false, true, true, false, false, "<< nenhum >>", {}, nullptr, nullptr);
        const auto fills = rec.fills();
        ASSERT_FALSE (fills.empty());
        EXPECT_EQ (fills[0].colour.getARGB(), 0xff23232cu);
        EXPECT_TRUE (near (fills[0].bounds, { 2.0f, 1.0f, 196.0f, 32.0f }));
        EXPECT_EQ (textOf (rec), "Nenhum");
        EXPECT_EQ (rec.glyphs()[0].effectiveColour(), Colours::white);
        EXPECT_NEAR (rec.glyphs()[0].font.getHeight(), 13.5f, 1e-4f);
    }
    {
        // Ticked but inactive: no face, tick at 42 %.
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        // This row is highlighted as well, yet the first fill already has the tick's colour: an
        // inactive item gets no highlight face. Its text is dimmed by the same 0.42.
        lf.drawPopupMenuItem (g, { 0, 0, 200, 34 }, false, false, true, true, false, "Item", {}, nullptr, nullptr);
        const auto fills = rec.fills();
        ASSERT_FALSE (fills.empty());
        EXPECT_EQ (fills[0].effectiveColour(), Colour (0xffff5a6e).withAlpha (0.42f));
        EXPECT_EQ (rec.glyphs()[0].effectiveColour(), Colour (0xffffffff).withMultipliedAlpha (0.42f));
    }
    {
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        // The separator is one line, 12 in from each side (200 - 24 = 176) and centred in the row
        // at (9 - 1) / 2 = 4.
        lf.drawPopupMenuItem (g, { 0, 0, 200, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        ASSERT_EQ (rec.fills().size(), 1u);
        EXPECT_TRUE (near (rec.fills()[0].bounds, { 12.0f, 4.0f, 176.0f, 1.0f }));
        EXPECT_EQ (rec.fills()[0].effectiveColour(), Colours::white.withAlpha (0.075f));
    }
    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSize ("Abc", false, 0, w, h);
    EXPECT_EQ (h, 34);
    // The text is measured with the menu's own font, so the expected width follows the font
    // instead of being a fixed number. A separator ignores its text and gives 50 x 9.
    EXPECT_EQ (w, roundToInt (measureTextWidth (lf.getPopupMenuFont(), "Abc")) + 100);
    lf.getIdealPopupMenuItemSize ("Abc", true, 0, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 9);
    lf.getIdealPopupMenuSectionHeaderSize ("Abc", 0, w, h);
    EXPECT_EQ (h, 30);
    EXPECT_EQ (lf.getPopupMenuBorderSize(), 6);
}

// In the compact parent the layout switches between the widths 71 and 72. At 71 the label is 71 -
// 12 - 4 - 1 = 54 wide, at 72 it is 72 - 1 - 22 - 6 - 1 = 42, so it gets narrower just as the box
// grows past the limit.
TEST_F (SkinDrawingTest, ComboBoxFontAndTextPlacement)
{
    // A minScale of 0 means that the case doesn't check the label's horizontal scale, as in the
    // two desktop cases.
    struct Case { bool desktopShell; int w, h; Rectangle<int> label; float minScale; float fontSize; };
    const Case cases[] = {
        { false, 71, 24, { 4, 1, 71 - 12 - 4 - 1, 22 }, 0.68f, 10.5f },
        { false, 72, 24, { 6, 1, 72 - 1 - 22 - 6 - 1, 22 }, 0.78f, 10.5f },
        { false, 140, 30, { 9, 1, 140 - 1 - 22 - 9 - 1, 28 }, 0.78f, 14.4f },
        { true, 110, 30, { 9, 1, 110 - 30 - 9 - 2, 28 }, 0.0f, 12.5f },
        { true, 90, 30, { 5, 1, 90 - 30 - 5 - 2, 28 }, 0.0f, 10.5f },
    };
    for (auto tc : cases)
    {
        ComboBox box;
        (tc.desktopShell ? desktop : compact).addAndMakeVisible (box);
        // The box needs its parent and its size before the calls below, because the expected label
        // and font depend on both.
        box.setBounds (0, 0, tc.w, tc.h);
        Label label;
        lf.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), tc.label) << tc.w;
        if (tc.minScale > 0.0f)
        {
            EXPECT_FLOAT_EQ (label.getMinimumHorizontalScale(), tc.minScale) << tc.w;
        }
        EXPECT_NEAR (lf.getComboBoxFont (box).getHeight(), tc.fontSize, 1e-4f) << tc.w;
        (tc.desktopShell ? desktop : compact).removeChildComponent (&box);
    }
}

TEST_F (SkinDrawingTest, ComboBoxShowsPlaceholderCapitalised)
{
    ComboBox box;
    // Setting the look makes the box create its label again and add it as a child, which is where
    // the lookup of child 0 finds it.
    box.setLookAndFeel (&lf);
    box.addItem ("<< nenhum >>", 1);
    box.setSelectedId (1, dontSendNotification);
    compact.addAndMakeVisible (box);
    box.setBounds (0, 0, 160, 28);
    auto* label = dynamic_cast<Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    lf.drawLabel (g, *label);
    EXPECT_EQ (textOf (rec), "Nenhum");
    box.setLookAndFeel (nullptr);
}

// With the pointer at (10, 10) the tip starts 18 to the right and 12 below, at (28, 22). Near the
// far corner that offset would leave the parent, so the tip changes sides on both axes.
TEST_F (SkinDrawingTest, TooltipBoundsStayInsideParent)
{
    const Rectangle<int> parent (0, 0, 1000, 800);
    const auto nearCorner = lf.getTooltipBounds ("Dica longa para testar", { 990, 790 }, parent);
    EXPECT_TRUE (parent.contains (nearCorner));
    EXPECT_LT (nearCorner.getRight(), 990);   // left of the pointer
    EXPECT_LT (nearCorner.getBottom(), 790);  // above it
    const auto topLeft = lf.getTooltipBounds ("Dica", { 10, 10 }, parent);
    EXPECT_EQ (topLeft.getX(), 28);
    EXPECT_EQ (topLeft.getY(), 22);
    const auto layout = NordLookAndFeel::buildTooltipLayout ("Dica", 340.0f);
    // The laid-out text is rounded up before the margins of 24 and 18 are added, so a fractional
    // size isn't cut off.
    EXPECT_EQ (topLeft.getWidth(), (int) std::ceil (layout.getWidth()) + 24);
    EXPECT_EQ (topLeft.getHeight(), (int) std::ceil (layout.getHeight()) + 18);
}

// One bar is moved from the desktop parent to the compact one and drawn with the same geometry.
// The desktop look paints the thumb alone; the compact look paints a track and then the thumb.
TEST_F (SkinDrawingTest, ScrollbarDesktopPillAndCompactTrack)
{
    ScrollBar bar (true);
    desktop.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 12, 200);
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    lf.drawScrollbar (g, bar, 0, 0, 12, 200, true, 20, 60, false, false);
    ASSERT_EQ (rec.fills().size(), 1u);
    // The thumb covers 20 to 80 and loses 0.5 at each end, hence 20.5 and 59. Its width of 4 is
    // centred in 12.
    EXPECT_TRUE (near (rec.fills()[0].bounds, { 4.0f, 20.5f, 4.0f, 59.0f }));
    EXPECT_EQ (rec.fills()[0].colour.getARGB(), 0xff4a4a5eu);
    desktop.removeChildComponent (&bar);
    compact.addAndMakeVisible (bar);
    // The recorder keeps collecting, so without this the second drawing would be added to the
    // first and the count of two would fail.
    rec.clear();
    lf.drawScrollbar (g, bar, 0, 0, 12, 200, true, 20, 60, true, false);
    ASSERT_EQ (rec.fills().size(), 2u);
    EXPECT_EQ (rec.fills()[0].colour.getARGB(), 0xff1b1b22u);
    EXPECT_EQ (rec.fills()[1].colour, Colour (0xff4a4a5e).brighter (0.08f));
}

TEST_F (SkinDrawingTest, TextEditorFollowsNearestHolder)
{
    TextEditor ed;
    desktop.addAndMakeVisible (ed);
    ed.setBounds (0, 0, 200, 30);
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    // The outline arrives as a single fill, about 0.25 inside the field on each side. The alpha
    // byte 0xbf is 191 / 255, about 0.75.
    lf.drawTextEditorOutline (g, 200, 30, ed);
    ASSERT_EQ (rec.fills().size(), 1u);
    EXPECT_EQ (rec.fills()[0].colour.getARGB(), 0xbf2b2b36u);
    EXPECT_TRUE (near (rec.fills()[0].bounds, { 0.25f, 0.25f, 199.5f, 29.5f }, 0.1f));
}

TEST_F (SkinDrawingTest, TitleBarButtonsLayout)
{
    // The last argument keeps the window off the desktop, so it can't be the active window; the
    // dimmed title at the end of the test relies on that.
    DocumentWindow w ("Janela", Colours::black, DocumentWindow::allButtons, false);
    // The caller owns the returned buttons, hence the unique_ptrs. The numbers 4, 2 and 1 are
    // JUCE's flags for close, maximise and minimise.
    std::unique_ptr<Button> close (lf.createDocumentWindowButton (4)), max (lf.createDocumentWindowButton (2)),
        min (lf.createDocumentWindowButton (1));
    EXPECT_EQ (close->getName(), "close");
    EXPECT_EQ (max->getName(), "maximise");
    EXPECT_EQ (min->getName(), "minimise");
    EXPECT_FALSE (close->getWantsKeyboardFocus());
    // Buttons are 46 wide and packed from the right edge: 800 - 46 = 754, then 708 and 662.
    lf.positionDocumentWindowButtons (w, 0, 0, 800, 32, min.get(), max.get(), close.get(), false);
    EXPECT_EQ (close->getBounds(), Rectangle<int> (754, 0, 46, 32));
    EXPECT_EQ (max->getBounds(), Rectangle<int> (708, 0, 46, 32));
    EXPECT_EQ (min->getBounds(), Rectangle<int> (662, 0, 46, 32));
    // Without a maximise button, minimise moves up to 708 and leaves no gap.
    lf.positionDocumentWindowButtons (w, 0, 0, 800, 32, min.get(), nullptr, close.get(), false);
    EXPECT_EQ (min->getBounds(), Rectangle<int> (708, 0, 46, 32));
    // From the left edge two buttons come before minimise, which puts it at 2 * 46 = 92.
    lf.positionDocumentWindowButtons (w, 0, 0, 800, 32, min.get(), max.get(), close.get(), true);
    EXPECT_EQ (min->getBounds(), Rectangle<int> (92, 0, 46, 32));

    tavreltest::RecordingContext rec;
    Graphics g (rec);
    lf.drawDocumentWindowTitleBar (w, g, 800, 32, 5, 600, nullptr, true);
    const auto fills = rec.fills();
    ASSERT_GE (fills.size(), 3u);
    EXPECT_EQ (fills[0].colour.getARGB(), 0xff0a0a0du);
    EXPECT_EQ (fills[2].effectiveColour(), Colour (0xffff5a6e).withAlpha (0.88f));
    EXPECT_TRUE (near (fills[2].bounds, { 10.0f, 14.5f, 11.0f, 3.0f }));
    EXPECT_EQ (textOf (rec), "Janela");
    EXPECT_EQ (rec.glyphs()[0].effectiveColour(), Colour (0xfff5f3f4).withAlpha (0.54f));  // inactive window
}

TEST_F (SkinDrawingTest, SliderCapsAndZeroMarker)
{
    // Vertical fader of any identifier: metallic cap of the identifier's size.
    struct Case { const char* id; float cw, ch; };
    const Case cases[] = { { "channelFader", 34.0f, 20.0f }, { "masterFader", 46.0f, 24.0f }, { "", 42.0f, 24.0f } };
    for (auto tc : cases)
    {
        Slider s (Slider::LinearVertical, Slider::NoTextBox);
        s.setComponentID (tc.id);
        compact.addAndMakeVisible (s);
        s.setBounds (0, 0, 60, 200);
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawLinearSlider (g, 0, 0, 60, 200, 100.0f, 0.0f, 0.0f, Slider::LinearVertical, s);
        // Searching by the shadow's colour finds the cap whatever the paint order. The shadow is
        // the cap's rectangle moved down by 2: for channelFader x is 30 - 17 = 13 and y is 100 -
        // 10 + 2 = 92.
        const auto shadows = rec.fillsIn (Colours::black.withAlpha (0.35f));
        ASSERT_EQ (shadows.size(), 1u) << tc.id;
        EXPECT_TRUE (near (shadows[0].bounds, { 30.0f - tc.cw / 2.0f, 100.0f - tc.ch / 2.0f + 2.0f, tc.cw, tc.ch })) << tc.id;
        compact.removeChildComponent (&s);
    }

    struct ZeroCase { double lo, hi; bool marker; };
    // Zero has to lie strictly inside the range. A range that starts or ends at 0 has no marker;
    // -60 to 6 has one, made of two fills.
    const ZeroCase zeroCases[] = { { -60.0, 6.0, true }, { 0.0, 1.0, false }, { -1.0, 0.0, false } };
    for (auto zc : zeroCases)
    {
        Slider s (Slider::LinearHorizontal, Slider::NoTextBox);
        s.setComponentID ("masterFader");
        s.setRange (zc.lo, zc.hi);
        compact.addAndMakeVisible (s);
        s.setBounds (0, 0, 300, 40);
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawLinearSlider (g, 0, 0, 300, 40, 150.0f, 0.0f, 0.0f, Slider::LinearHorizontal, s);
        EXPECT_EQ (rec.fillsIn (Colours::white.withAlpha (0.34f)).size(), zc.marker ? 2u : 0u) << zc.lo;
        compact.removeChildComponent (&s);
    }
}

TEST_F (SkinDrawingTest, HorizontalMasterFaderNeedsRoomForLevel)
{
    Slider s (Slider::LinearHorizontal, Slider::NoTextBox);
    s.setComponentID ("masterFader");
    compact.addAndMakeVisible (s);
    s.setBounds (0, 0, 300, 40);
    // 300 * 0.045 is 13.5, which is limited to 12. The level is painted when more than 1 remains
    // of pos - tx - 4: position 17 leaves exactly 1 and paints nothing, 17.5 leaves 1.5 and
    // paints.
    const float tx = jlimit (7.0f, 12.0f, 300 * 0.045f);
    for (auto pos : { tx + 5.0f, tx + 5.5f, tx + 40.0f })
    {
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawLinearSlider (g, 0, 0, 300, 40, pos, 0.0f, 0.0f, Slider::LinearHorizontal, s);
        const bool hasLevel = rec.hasFill (Colour (0xffff5a6e).withAlpha (0.32f));
        EXPECT_EQ (hasLevel, pos - tx - 4.0f > 1.0f) << pos;
    }
}

TEST_F (SkinDrawingTest, DesktopFaderDisabled)
{
    Slider s (Slider::LinearVertical, Slider::NoTextBox);
    s.setComponentID ("channelFader");
    s.setRange (-60.0, 6.0);
    s.setEnabled (false);
    desktop.addAndMakeVisible (s);
    s.setBounds (0, 0, 60, 200);
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    lf.drawLinearSlider (g, 0, 0, 60, 200, 80.0f, 0.0f, 0.0f, Slider::LinearVertical, s);
    // The desktop cap of a channelFader is 32 x 21, not the compact 34 x 20, and is centred on x =
    // 30 and the position 80. The disabled alpha of 0.36 multiplies a part's own alpha, so a
    // half-transparent part ends at 0.18.
    const auto body = rec.fillsIn (Colour (0xff69717d));
    ASSERT_EQ (body.size(), 1u);
    EXPECT_TRUE (near (body[0].bounds, { 30.0f - 16.0f, 80.0f - 10.5f, 32.0f, 21.0f }));
    EXPECT_EQ (rec.fillsIn (Colour (0xffc7cbd3).withAlpha (0.36f * 0.5f)).size(), 2u);
    EXPECT_EQ (rec.fillsIn (Colour (0xff404051).withAlpha (0.36f)).size(), 1u);
}

TEST_F (SkinDrawingTest, KnobScaleDotsAndZeroArc)
{
    // Draws one knob, returns the number of scale dots and reports through valueArc whether the
    // arc's colour was painted. The knob leaves the parent before the lambda returns, so the calls
    // don't affect each other.
    auto countDots = [this] (int size, double lo, double hi, double value, bool& valueArc)
    {
        Slider s (Slider::RotaryHorizontalVerticalDrag, Slider::NoTextBox);
        s.setRange (lo, hi);
        s.setValue (value, dontSendNotification);
        compact.addAndMakeVisible (s);
        s.setBounds (0, 0, size, size);
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        const auto params = s.getRotaryParameters();
        lf.drawRotarySlider (g, 0, 0, size, size, (float) s.valueToProportionOfLength (value),
                             params.startAngleRadians, params.endAngleRadians, s);
        valueArc = rec.hasFill (Colour (0xffff5a6e).withAlpha (0.96f));
        compact.removeChildComponent (&s);
        return rec.fillsIn (Colours::white.withAlpha (0.12f)).size();
    };
    bool arc = false;
    // R is half the size less 2. The dots are there at 28 and gone at 18.
    EXPECT_EQ (countDots (60, 0.0, 1.0, 0.5, arc), 7u);  // R = 28
    EXPECT_TRUE (arc);
    EXPECT_EQ (countDots (40, 0.0, 1.0, 0.5, arc), 0u);  // R = 18
    // Zero in -1 to 1 is the proportion 0.5, the same as the value 0.5 in 0 to 1, which does draw
    // an arc. So the arc depends on where zero lies in the range, not on the proportion alone.
    countDots (60, -1.0, 1.0, 0.0, arc);
    EXPECT_FALSE (arc) << "a bipolar knob at zero draws no value arc";
}

TEST_F (SkinDrawingTest, MasterFaderTextBoxFont)
{
    Slider s (Slider::LinearHorizontal, Slider::TextBoxRight);
    s.setComponentID ("masterFader");
    std::unique_ptr<Label> l (lf.createSliderTextBox (s));
    // The font carries JUCE's generic monospaced name. The last check of the test resolves that
    // name to a real typeface, so it also covers the mapping to JetBrains Mono.
    EXPECT_EQ (l->getFont().getTypefaceName(), Font::getDefaultMonospacedFontName());
    EXPECT_NEAR (l->getFont().getHeight(), 12.5f, 1e-4f);
    EXPECT_TRUE (l->getFont().isBold());
    EXPECT_EQ (l->getBorderSize(), BorderSize<int> (0, 2, 0, 2));
    EXPECT_EQ (l->getFont().getTypefacePtr()->getName(), "JetBrains Mono");
}

// The framework sizes section headers through the item method with a standard
// height of -1 and then grows the result by half its height and a quarter of
// its width; the header ends up 30 high and as wide as an item.
TEST_F (SkinDrawingTest, SectionHeaderSizeThroughFramework)
{
    PopupMenu::Options options;
    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSizeWithOptions ("DISPOSITIVO", false, -1, w, h, options);
    int itemW = 0, itemH = 0;
    lf.getIdealPopupMenuItemSize ("DISPOSITIVO", false, 0, itemW, itemH);
    EXPECT_EQ (h + h / 2, 30);
    // One pixel of slack is needed because w + w / 4 in whole numbers skips some widths: 123 gives
    // 153 and 124 gives 155, so an item 154 wide can't be met exactly.
    EXPECT_LE (w + w / 4, itemW);
    EXPECT_GE (w + w / 4, itemW - 1);
    // A standard height of 20 isn't the header's -1, so this is sized as an ordinary item: 34
    // high, not 20.
    lf.getIdealPopupMenuItemSizeWithOptions ("Item", false, 20, w, h, options);
    EXPECT_EQ (h, 34);
}
