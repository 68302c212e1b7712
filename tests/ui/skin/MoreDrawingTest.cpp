/*
 * Checks title bar buttons, bubbles and compact navigation glyphs by calling their paint methods
 * directly with a recorder behind Graphics. Strokes are recorded as fills, so a glyph's shape can
 * be pinned by the number of fills, their colour and their bounds. The bubble and the glyphs are
 * first attached to a fixture parent, because the skin draws differently in the desktop and
 * compact layouts. Text is recorded as glyphs and never disturbs the fill counts.
 */
#include "SkinTestSupport.h"

using namespace juce;
using tavreltest::near;

TEST_F (SkinDrawingTest, TitleBarButtonPainting)
{
    // A face of 0 means that no face may be painted. glyphFills counts only what follows the face
    // and the separator, so the first row expects 1 + 1 + 2 = 4 fills in all, and the last, with
    // no face, 0 + 1 + 8 = 9.
    struct Case { int kind; bool over, down, enabled, fullScreen; uint32 face; uint32 glyph; size_t glyphFills; };
    const Case cases[] = {
        { 4, true, false, true, false, Colour (0xffb51f38).withAlpha (0.74f).getARGB(), Colours::white.withAlpha (0.94f).getARGB(), 2 },
        { 4, true, true, true, false, Colour (0xffb51f38).withAlpha (0.92f).getARGB(), Colours::white.withAlpha (0.94f).getARGB(), 2 },
        { 1, true, false, true, false, Colours::white.withAlpha (0.06f).getARGB(), Colours::white.withAlpha (0.94f).getARGB(), 1 },
        { 2, false, false, false, false, 0, Colours::white.withAlpha (0.28f).getARGB(), 4 },
        { 2, false, false, true, true, 0, Colours::white.withAlpha (0.7f).getARGB(), 8 },
    };
    for (auto tc : cases)
    {
        NordLookAndFeel::PremiumTitleBarButton b (tc.kind);
        b.setBounds (0, 0, 46, 30);
        b.setEnabled (tc.enabled);
        b.setToggleState (tc.fullScreen, dontSendNotification);
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        // The hover and pressed states are passed in directly, so no mouse has to be simulated.
        b.paintButton (g, tc.over, tc.down);
        auto fills = rec.fills();
        // Walks the fills in painting order: optional face, separator, then glyph. It moves past
        // the face only if the case has one.
        size_t i = 0;
        if (tc.face != 0)
        {
            ASSERT_FALSE (fills.empty());
            EXPECT_EQ (fills[0].effectiveColour().getARGB(), tc.face) << tc.kind;
            EXPECT_TRUE (near (fills[0].bounds, { 0.0f, 0.0f, 46.0f, 30.0f }));
            ++i;
        }
        // Guards the index below and also keeps the unsigned subtraction after it from wrapping.
        ASSERT_GT (fills.size(), i);
        // The separator at the left edge.
        EXPECT_EQ (fills[i].effectiveColour(), Colours::white.withAlpha (0.026f));
        // The separator is 1 px wide and keeps 7 px free above and below: 30 - 14 = 16 px high.
        EXPECT_TRUE (near (fills[i].bounds, { 0.0f, 7.0f, 1.0f, 16.0f }));
        ++i;
        EXPECT_EQ (fills.size() - i, tc.glyphFills) << tc.kind;
        for (; i < fills.size(); ++i)
            EXPECT_EQ (fills[i].effectiveColour().getARGB(), tc.glyph) << tc.kind;
    }
}

TEST_F (SkinDrawingTest, BubbleByLayout)
{
    // BubbleComponent is abstract, so a small subclass is needed. Its content size plays no part
    // in the expected bounds, as the body is handed to drawBubble directly.
    struct Bubble : public BubbleComponent
    {
        void getContentSize (int& w, int& h) override { w = 40; h = 20; }
        void paintContent (Graphics&, int, int) override {}
    };
    Bubble bubble;
    const Rectangle<float> body (10.0f, 10.0f, 60.0f, 24.0f);
    {
        desktop.addAndMakeVisible (bubble);
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        lf.drawBubble (g, bubble, { 0.0f, 0.0f }, body);
        // Two fills on the desktop: the body, then a lighter colour over it. The compact look
        // below puts a shadow beneath them, which shifts both by one index.
        ASSERT_EQ (rec.fills().size(), 2u);
        EXPECT_EQ (rec.fills()[0].colour.getARGB(), 0xff1c1c24u);
        EXPECT_EQ (rec.fills()[1].colour.getARGB(), 0xff4a515du);
        desktop.removeChildComponent (&bubble);
    }
    compact.addAndMakeVisible (bubble);
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    lf.drawBubble (g, bubble, { 0.0f, 0.0f }, body);
    ASSERT_EQ (rec.fills().size(), 3u);
    EXPECT_EQ (rec.fills()[0].effectiveColour(), Colours::black.withAlpha (0.55f));
    // The shadow follows the body rectangle alone, 2 px lower (y 12 instead of 10), and does not
    // reach out to the tip at 0, 0.
    EXPECT_TRUE (near (rec.fills()[0].bounds, body.translated (0.0f, 2.0f)));
    EXPECT_EQ (rec.fills()[1].colour.getARGB(), 0xff101014u);
    EXPECT_EQ (rec.fills()[2].effectiveColour(), Colour (0xffd92b40).withAlpha (0.55f));
}

// Compact navigation glyphs: a few of the table's shapes, measured in the glyph box.
TEST_F (SkinDrawingTest, CompactNavigationGlyphs)
{
    // 140 x 36: m = 32, t = min(28, 14) = 14, glyph top Y = 2 + 16 - 7 = 11.
    struct Case { const char* id; bool toggled; size_t fills; uint32 colour; };
    const Case cases[] = {
        { "navLive", false, 5, 0xfff5f3f4 },        // five bars
        { "navLive", true, 5, 0xffff5a6e },         // toggled on: accent
        { "navScenes", false, 6, 0xfff5f3f4 },      // three dots and three lines
        { "navPad", false, 4, 0xfff5f3f4 },
        { "navPlugins", false, 1, 0xfff5f3f4 },     // one filled bolt
        { "navMidi", false, 3, 0xfff5f3f4 },
    };
    for (auto tc : cases)
    {
        TextButton b ("X");
        b.setComponentID (tc.id);
        b.setToggleState (tc.toggled, dontSendNotification);
        // The on-state text colour is set to the ordinary light colour, so the accent expected for
        // the toggled row has to come from the skin and not from the button.
        b.setColour (TextButton::textColourOnId, Colour (0xfff5f3f4));
        compact.addAndMakeVisible (b);
        b.setBounds (0, 0, 140, 36);
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        // Draws the button's content without its background, so the fills counted are those of the
        // glyph.
        lf.drawButtonText (g, b, false, false);
        const auto fills = rec.fills();
        EXPECT_EQ (fills.size(), tc.fills) << tc.id;
        for (auto& f : fills)
        {
            EXPECT_EQ (f.effectiveColour().getARGB(), tc.colour) << tc.id;
            // The glyph box runs from 11 to 11 + 14 = 25; the extra pixel at each end leaves room
            // for stroke width.
            EXPECT_GE (f.bounds.getY(), 11.0f - 1.0f) << tc.id;
            EXPECT_LE (f.bounds.getBottom(), 25.0f + 1.0f) << tc.id;
        }
        compact.removeChildComponent (&b);
    }
    // Recording studio button: a filled red dot instead of the camera.
    TextButton cam ("Studio");
    cam.setComponentID ("navLiveCam");
    // The property switches the glyph, not the component ID, which stays that of the camera
    // button.
    cam.getProperties().set ("recording", true);
    compact.addAndMakeVisible (cam);
    cam.setBounds (0, 0, 140, 36);
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    lf.drawButtonText (g, cam, false, false);
    ASSERT_FALSE (rec.fills().empty());
    EXPECT_EQ (rec.fills()[0].colour.getARGB(), 0xffff5a6eu);
    // The dot is smaller than the 14 px glyph box; the tolerance allows for the curve's path
    // bounds.
    EXPECT_NEAR (rec.fills()[0].bounds.getWidth(), 10.0f, 0.01f);
}
