/*
 * Paints sample models into a recording context instead of an image and checks the list of drawing
 * operations: which fills, images and glyphs came out, in which colour and where. Expected
 * rectangles are derived from the model's own areas, so each check ties the painter's offsets to
 * the layout. Because a fill is looked up by its exact colour including alpha, the tests can also
 * prove that something was not drawn. recordPaint runs either paint or paintOverChildren, never
 * both, so a test sees one pass at a time.
 */
#include "PaintTestSupport.h"

using juce::Colour;
namespace Colours = juce::Colours;
using juce::Rectangle;
using paintsamples::View;
using painttest::fillsWithin;
using painttest::hasFillAt;
using painttest::recordPaint;
using painttest::textIn;

namespace
{
// Spaces draw no glyph, so recorded text is compared without them.
juce::String glyphText (const char* utf8) { return juce::String::fromUTF8 (utf8).removeCharacters (" "); }

// Only strips that the sample layout reached have bounds. A strip beyond the strip count gives an
// empty rectangle here.
Rectangle<float> cardOf (const editorpaint::EditorPaintModel& m, int c) { return m.strips[(size_t) c].bounds.toFloat(); }
} // namespace

TEST (EditorPainterRecording, BackgroundAndTextureByLayout)
{
    const auto wide = recordPaint (paintsamples::sampleModel (1280, 720, View::mixer));
    ASSERT_FALSE (wide.ops.empty());
    // The background has to be the very first operation, since an opaque fill of the whole editor
    // would hide whatever was drawn before it.
    EXPECT_EQ (wide.ops.front().effectiveColour(), Colour (0xff0a0a0d));
    EXPECT_TRUE (tavreltest::near (wide.ops.front().bounds, { 0, 0, 1280, 720 }));
    EXPECT_TRUE (wide.images().empty()) << "the wide mixer has no graphite texture";

    const auto narrow = recordPaint (paintsamples::sampleModel (800, 500, View::mixer, 4));
    const auto images = narrow.images();
    ASSERT_FALSE (images.empty());
    EXPECT_TRUE (tavreltest::near (images.front().bounds, { 0, 0, 800, 500 }));
    EXPECT_FLOAT_EQ (images.front().opacity, 0.16f);
}

// Beside a solo every other card is veiled, a muted one instead gets its own
// veil and the amber bar, and the soloed card is left as it is.
TEST (EditorPainterRecording, SoloAndMuteVeils)
{
    for (bool wide : { true, false })
    {
        // The narrow model asks for five strips rather than four, because the soloed channel has
        // index 4 and would otherwise have no card to check.
        const auto m = wide ? paintsamples::sampleModel (1280, 720, View::mixer)
                            : paintsamples::sampleModel (800, 500, View::mixer, 5);
        const auto rec = recordPaint (m);
        const float corner = wide ? 9.0f : 18.0f;
        juce::ignoreUnused (corner);
        const auto solo = Colours::black.withMultipliedAlpha (0.22f);
        const auto mute = Colour (0xff0a0a0d).withMultipliedAlpha (0.28f);
        const auto amber = Colour (0xfff4b73b).withMultipliedAlpha (0.92f);

        EXPECT_TRUE (hasFillAt (rec, solo, cardOf (m, 0))) << "plain card beside a solo, wide " << wide;
        EXPECT_TRUE (fillsWithin (rec, solo, cardOf (m, 4)).empty()) << "the soloed card";
        const auto muted = cardOf (m, 2);
        // Mute takes precedence over the solo veil. With both drawn the card would be darkened
        // twice.
        EXPECT_TRUE (fillsWithin (rec, solo, muted).empty()) << "no solo veil on a muted card";
        EXPECT_TRUE (hasFillAt (rec, mute, muted));
        // The bar is 4 wide, 3 in from the card's left edge and 12 short of it at top and bottom.
        // The wide card of strip 2 is at (252, 8) and 704 high, so its bar is at (255, 20) and 680
        // high.
        EXPECT_TRUE (hasFillAt (rec, amber, { muted.getX() + 3, muted.getY() + 12, 4, muted.getHeight() - 24 }));
    }
}

TEST (EditorPainterRecording, SwitchedOffChannelsDarkenOverChildren)
{
    auto m = paintsamples::sampleModel (1280, 720, View::mixer);
    const auto shade = Colour (0xff08090b).withMultipliedAlpha (0.55f);
    auto rec = recordPaint (m, true);
    // Strip 5 is the one channel the sample model switches off, so exactly one shade is expected.
    // A second one would mean a powered strip was darkened.
    ASSERT_EQ (rec.fillsIn (shade).size(), 1u);
    EXPECT_TRUE (tavreltest::near (rec.fillsIn (shade).front().bounds, cardOf (m, 5)));

    // A channel without a sound is never darkened, whatever its power says.
    m.strips[5].showsSound = false;
    // Strip 3 has no sound name and strip 5 has just lost its showsSound flag, so both are now
    // switched off without showing a sound.
    m.strips[3].powerOn = false;
    EXPECT_TRUE (painttest::recordPaint (m, true).fillsIn (shade).empty());
}

TEST (EditorPainterRecording, EmptyStripWideAndNarrow)
{
    const auto wideModel = paintsamples::sampleModel (1280, 720, View::mixer);
    const auto wide = recordPaint (wideModel);
    const auto card = cardOf (wideModel, 3);
    EXPECT_TRUE (hasFillAt (wide, Colours::white.withMultipliedAlpha (0.016f),
                            { card.getX() + 2, card.getY() + 1.5f, card.getWidth() - 4, card.getHeight() - 3 }));
    EXPECT_FALSE (fillsWithin (wide, Colours::white.withMultipliedAlpha (0.07f), card).empty()) << "dashed outline";
    EXPECT_TRUE (fillsWithin (wide, Colour (0xff0d0d11), card).empty()) << "no panel in the wide mixer";
    const auto add = wideModel.strips[3].addButton.toFloat();
    // The centre comes from the integer rectangle, which halves downwards: the button starts at
    // 383 and is 97 wide, so it is 383 + 48 = 431. The float rectangle would give 431.5, further
    // off than the 0.2 tolerance below.
    const auto addCentreX = (float) wideModel.strips[3].addButton.getCentreX();
    // The circle has radius 17.4 and its centre is 42 above the button's top edge. With the button
    // at y = 376 the centre is at 334.
    EXPECT_TRUE (hasFillAt (wide, Colour (0xff7d7b88).withMultipliedAlpha (0.52f),
                            { addCentreX - 17.4f, add.getY() - 42 - 17.4f, 34.8f, 34.8f }, 0.2f))
        << "small plus circle above the add button";
    EXPECT_EQ (textIn (wide, card), "") << "no MIDI or grid captions on an empty strip";

    const auto narrowModel = paintsamples::sampleModel (800, 500, View::mixer, 4);
    const auto narrow = recordPaint (narrowModel);
    const auto narrowCard = cardOf (narrowModel, 3);
    EXPECT_TRUE (hasFillAt (narrow, Colour (0xff0d0d11), narrowCard)) << "empty panel";
    EXPECT_FALSE (fillsWithin (narrow, Colour (0xffa3a1ad).withMultipliedAlpha (0.28f), narrowCard).empty())
        << "large dashed plus";
    EXPECT_EQ (textIn (narrow, narrowCard), "");
}

// Below 92 of width the chips show only their number and the master chip
// "MST"; from 92 the name, the dot and "MASTER".
TEST (EditorPainterRecording, ChipTextsByWidth)
{
    const auto narrowChips = paintsamples::sampleModel (1280, 720, View::focusChannel);
    // These assertions guard the premise: if the sample geometry changed and the chips grew to 92,
    // the short captions below would no longer be the right ones.
    ASSERT_LT (narrowChips.strips[0].chipArea.getWidth(), 92);
    ASSERT_LT (narrowChips.masterChipArea.getWidth(), 92);
    auto rec = recordPaint (narrowChips);
    EXPECT_EQ (textIn (rec, narrowChips.strips[0].chipArea.toFloat()), "C1");
    EXPECT_EQ (textIn (rec, narrowChips.masterChipArea.toFloat()), "MST");

    auto wideChips = paintsamples::sampleModel (1600, 720, View::focusChannel);
    // Changed after the layout was made, so the focus card still belongs to strip 0. That is
    // enough here, as only chips are checked.
    wideChips.selectedChannel = 8;  // user colour index 7
    const auto chip = wideChips.strips[8].chipArea.toFloat();
    ASSERT_GE (chip.getWidth(), 92.0f);
    rec = recordPaint (wideChips);
    // Number and name are separate texts on the chip, but textIn joins the glyphs of the area in
    // drawing order, so they come out as one word without spaces.
    EXPECT_EQ (textIn (rec, wideChips.strips[1].chipArea.toFloat()), glyphText ("C2B3 Organ"));
    EXPECT_EQ (textIn (rec, wideChips.masterChipArea.toFloat()), "MASTER");
    const Colour red (0xffd92b40);
    // The bar is inset by 7 at top and bottom, so a chip 56 high has a bar 42 high. The dot is 5
    // across and ends 4 before the chip's right edge.
    EXPECT_TRUE (hasFillAt (rec, red, { chip.getX() + 2, chip.getY() + 7, 3, chip.getHeight() - 14 })) << "accent bar";
    EXPECT_TRUE (hasFillAt (rec, red, { chip.getX() + chip.getWidth() - 9, chip.getCentreY() - 2.5f, 5, 5 })) << "dot";
    const auto empty = wideChips.strips[3].chipArea.toFloat();
    EXPECT_TRUE (hasFillAt (rec, Colour (0xff7d7b88).withMultipliedAlpha (0.35f),
                            { empty.getX() + empty.getWidth() - 9, empty.getCentreY() - 2.5f, 5, 5 }));
}

TEST (EditorPainterRecording, KnobGridCaptions)
{
    struct Case { View view; int width, height; bool eq; const char* caption; };
    const Case cases[] = {
        { View::focusChannel, 1280, 720, false, "SOM" }, { View::focusChannel, 1280, 720, true, "EQ" },
        { View::mixer, 800, 500, false, "EFEITOS" }, { View::mixer, 800, 500, true, "EQ 3 BANDAS" },
        { View::mixer, 1280, 720, false, "EFEITOS" }, { View::mixer, 1280, 720, true, "EQ 3 BANDAS" },
    };
    for (auto& c : cases)
    {
        auto m = paintsamples::sampleModel (c.width, c.height, c.view, 4);
        m.strips[0].showEqPage = c.eq;
        const auto k = m.strips[0].knobArea.toFloat();
        // An empty knob area would mean that channel 0 got no knobs in the layout, and the caption
        // band below would then test nothing useful.
        ASSERT_FALSE (k.isEmpty());
        const auto rec = recordPaint (m);
        // The band reaches from 12 above the knobs to 18 below their top edge, so it catches the
        // caption whether it sits above the grid or on its rule.
        const Rectangle<float> band (k.getX() - 6, k.getY() - 12, k.getWidth() + 12, 30);
        EXPECT_EQ (textIn (rec, band), glyphText (c.caption)) << c.width << " eq " << c.eq;
        // The narrow mixer alone sets the caption into a rule line, which leaves two pieces, one
        // on each side of the text. The width limit must match the wide breakpoint in sampleModel.
        const bool legend = c.view == View::mixer && c.width < 860;
        const auto rule = Colours::white.withMultipliedAlpha (0.095f);
        EXPECT_EQ (fillsWithin (rec, rule, { k.getX() - 6, k.getY() - 6, k.getWidth() + 12, 4 }).size(), legend ? 2u : 0u);
    }
}

TEST (EditorPainterRecording, MasterSectionTitles)
{
    const auto m = paintsamples::sampleModel (1280, 720, View::mixer);
    const auto rec = recordPaint (m);
    const auto line = Colour (0xff2b2b36).withMultipliedAlpha (0.85f);
    auto lineAbove = [&] (Rectangle<int> a) {
        const auto r = a.toFloat();
        return hasFillAt (rec, line, { r.getX() + 8, r.getY() - 4, r.getWidth() - 16, 1 });
    };
    EXPECT_TRUE (lineAbove (m.masterFxArea));
    EXPECT_TRUE (lineAbove (m.liveUtilityArea));
    EXPECT_FALSE (lineAbove (m.masterBusArea));
    EXPECT_EQ (textIn (rec, m.masterFxArea.toFloat().withHeight (24)), glyphText ("EFEITOS DO MASTER"));
    // The literal is split because a hex escape takes in as many hex digits as follow, and the D
    // and A after \x8d would be read as part of it.
    EXPECT_EQ (textIn (rec, m.masterBusArea.toFloat().withHeight (24)), glyphText ("SA\xc3\x8d" "DA EST\xc3\x89REO"));
    EXPECT_EQ (textIn (rec, m.liveUtilityArea.toFloat().withHeight (24)), glyphText ("AO VIVO"));

    const auto n = paintsamples::sampleModel (800, 500, View::mixer, 4);
    const auto narrow = recordPaint (n);
    const auto bus = n.masterBusArea.toFloat();
    // The section panel is drawn slightly larger than its area, by 1 at each side and 0.5 at top
    // and bottom.
    EXPECT_TRUE (hasFillAt (narrow, Colour (0xff1c1c24), { bus.getX() - 1, bus.getY() - 0.5f, bus.getWidth() + 2, bus.getHeight() + 1 }));
    const auto fx = n.masterFxArea.toFloat();
    EXPECT_TRUE (hasFillAt (narrow, Colour (0xff14141a), { fx.getX() - 1, fx.getY() - 0.5f, fx.getWidth() + 2, fx.getHeight() + 1 }));
}

// A repaint of one strip draws that strip and leaves the others and the
// master panel alone.
TEST (EditorPainterRecording, PartialRepaintSkipsOtherStrips)
{
    const auto m = paintsamples::sampleModel (1280, 720, View::mixer);
    painttest::ClippedRecording rec (m.strips[1].bounds);
    {
        juce::Graphics g (rec);
        editorpaint::EditorPainter().paint (g, m);
    }
    // Counts only operations that lie wholly inside r. The full-size background is larger than a
    // card, so it does not count as drawing that strip.
    auto opsInside = [&] (Rectangle<float> r) {
        int n = 0;
        for (auto& op : rec.ops)
            if (r.contains (op.bounds))
                ++n;
        return n;
    };
    EXPECT_GT (opsInside (cardOf (m, 1).expanded (1)), 0);
    EXPECT_EQ (opsInside (cardOf (m, 6).expanded (1)), 0);
    EXPECT_EQ (opsInside (m.masterPanelArea.toFloat().expanded (1)), 0);
}
