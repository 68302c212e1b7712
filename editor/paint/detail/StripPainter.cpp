/*
 * Paints one channel strip from the paint model, from the card up to the captions. The card shows
 * the selected, empty, dimmed and muted states; on it go separators and footer in the wide layout,
 * or a large plus or the readout boxes in the narrow one. Occupied strips then get their group
 * frames and the knob grid's caption. Empty rectangles in the model mean that the piece is not
 * drawn, so the entry function calls most helpers without testing areas itself.
 */
#include "editor/paint/ChannelPaintRules.h"
#include "editor/paint/EditorPainter.h"
#include "editor/paint/detail/PaintSteps.h"
#include "ui/skin/TavrelDAWArtwork.h"
#include "ui/skin/TavrelLiveSkin.h"

// A strip's card and what is drawn on it around its controls.
namespace editorpaint::detail
{
namespace
{
const Colour kLine (0xff2b2b36);

juce::Path roundedShape (Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

// The card in its selected, empty, muted and dimmed states.
void paintStripCard (juce::Graphics& g, const EditorPaintModel& m, Rectangle<int> card,
                     bool selected, bool empty, bool muted, bool dimmed)
{
    if (card.isEmpty() || ! meetsClip (g, card, 8))
        return;
    const auto r = card.toFloat();
    // An empty slot in the wide layout is just a faint dashed outline. It returns before the code
    // for selection, dimming and muting, so none of these show on it.
    if (empty && m.wideMixerLayout)
    {
        const Rectangle<float> slot (r.getX() + 2.0f, r.getY() + 1.5f, r.getWidth() - 4.0f, r.getHeight() - 3.0f);
        g.setColour (Colours::white.withMultipliedAlpha (0.016f));
        g.fillRoundedRectangle (slot, 18.0f);
        dashedOutline (g, roundedShape (slot, 18.0f), 4.0f, 5.0f, 1.0f, Colours::white.withMultipliedAlpha (0.07f));
        return;
    }

    const float corner = m.wideMixerLayout ? 9.0f : 18.0f;
    // In focus mode the panel is told it is not selected, and selection appears as the thin white
    // outline further down instead.
    EditorPainter::paintEditorPanel (g, r, corner, selected && ! m.focusLayoutActive, empty, false, false);

    if (! empty && ! m.wideMixerLayout)
    {
        // The clip keeps the texture inside the rounded corners. It ends with this block, so the
        // outline and veils below are drawn unclipped.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (roundedShape (r, corner));
        TavrelDAWArtwork::drawGraphite (g, { r.getX(), r.getY(), r.getWidth(), 110.0f }, 0.22f);
    }
    if (selected && m.focusLayoutActive)
        outline (g, r, corner, 1.4f, Colours::white.withMultipliedAlpha (0.14f));
    // The veils go over the card and its texture but under everything painted later, so captions
    // and readouts keep their own brightness. A strip that is both dimmed and muted gets both, one
    // on top of the other.
    if (dimmed)
    {
        g.setColour (Colours::black.withMultipliedAlpha (0.22f));
        g.fillRoundedRectangle (r, corner);
    }
    if (muted)
    {
        g.setColour (Colour (0xff0a0a0d).withMultipliedAlpha (0.28f));
        g.fillRoundedRectangle (r, corner);
        g.setColour (Colour (0xfff4b73b).withMultipliedAlpha (0.92f));
        // The amber mute bar comes after both veils so that they don't darken it. It stays 12 px
        // clear of the card's top and bottom, past the rounded corners: a card 300 px tall gets a
        // bar of 276.
        g.fillRoundedRectangle (r.getX() + 3.0f, r.getY() + 12.0f, 4.0f, r.getHeight() - 24.0f, 2.0f);
    }
}

// Wide layout only: separators and the footer's "MIDI" on occupied cards,
// the small plus above the add button on empty ones.
void paintStripDecorations (juce::Graphics& g, const StripPaint& s)
{
    const auto card = s.bounds.toFloat();
    if (s.occupied)
    {
        g.setColour (kLine.withMultipliedAlpha (0.85f));
        for (int y : s.separatorLines)
            if (y > 0)
                g.fillRect (card.getX() + 11.0f, (float) y, card.getWidth() - 22.0f, 1.0f);
        if (! s.footerArea.isEmpty())
        {
            const auto f = s.footerArea.toFloat();
            drawLine (g, "MIDI", { f.getX(), f.getY() + 2.0f, 30.0f, f.getHeight() - 2.0f },
                      Justification::centredLeft, paintFont (8.8f, true, 0.14f), kCaption);
        }
        return;
    }
    if (s.addButton.isEmpty())
        return;
    // The plus is placed from the add button, 42 px above its top edge. For a button at y = 300
    // the centre is 258 and the ring spans 241 to 275, leaving 25 px between them.
    const float cx = (float) s.addButton.getCentreX();
    const float cy = (float) s.addButton.getY() - 42.0f;
    g.setColour (Colour (0xff7d7b88).withMultipliedAlpha (0.52f));
    g.drawEllipse (cx - 17.0f, cy - 17.0f, 34.0f, 34.0f, 0.8f);
    g.setColour (kMutedText.withMultipliedAlpha (0.8f));
    g.fillRoundedRectangle (cx - 6.0f, cy - 0.7f, 12.0f, 1.4f, 0.7f);
    g.fillRoundedRectangle (cx - 0.7f, cy - 6.0f, 1.4f, 12.0f, 0.7f);
}

// Narrow layout, empty channel: the large dashed plus, or nothing when the
// add button leaves it no room under the card's top.
void paintLargePlus (juce::Graphics& g, const StripPaint& s)
{
    // The centre is chosen in this order: the position given by the model, the card's centre
    // raised by 26 px when there is no add button, or 42 px above that button. The check for room
    // applies to the last case alone.
    juce::Point<float> centre;
    if (s.hasGlyphCentre)
        centre = s.glyphCentre;
    else if (s.addButton.isEmpty())
        centre = s.bounds.getCentre().toFloat().translated (0.0f, -26.0f);
    else
    {
        centre = { (float) s.addButton.getCentreX(), (float) s.addButton.getY() - 42.0f };
        // With the card's top at 100, a button at 190 puts the centre at 148, less than 158, and
        // nothing is drawn; at 200 the centre is exactly 158 and the plus appears. The circle's
        // radius is 30, so its top stays at least 28 px below the card's top.
        if (centre.y < (float) s.bounds.getY() + 58.0f)
            return;
    }
    juce::Path circle;
    circle.addEllipse (centre.x - 30.0f, centre.y - 30.0f, 60.0f, 60.0f);
    dashedOutline (g, circle, 2.0f, 5.0f, 1.0f, kMutedText.withMultipliedAlpha (0.28f));
    g.setColour (kMutedText.withMultipliedAlpha (0.7f));
    g.drawLine (centre.x - 11.0f, centre.y, centre.x + 11.0f, centre.y, 2.2f);
    g.drawLine (centre.x, centre.y - 11.0f, centre.x, centre.y + 11.0f, 2.2f);
}

// Narrow layout, occupied channel: the gain readout box and the name chip.
void paintReadouts (juce::Graphics& g, const StripPaint& s)
{
    if (! s.gainLabel.isEmpty())
    {
        const auto r = s.gainLabel.toFloat();
        g.setColour (Colours::black.withMultipliedAlpha (0.28f));
        // A shadow of the box's own size, one pixel lower. It must be filled before the box, which
        // then leaves just the bottom edge of it showing.
        g.fillRoundedRectangle (r.getX() + 4.0f, r.getY() + 3.0f, r.getWidth() - 8.0f, r.getHeight() - 4.0f, 5.0f);
        const Rectangle<float> box (r.getX() + 4.0f, r.getY() + 2.0f, r.getWidth() - 8.0f, r.getHeight() - 4.0f);
        g.setColour (Colour (0xff0b0c0e).withMultipliedAlpha (0.82f));
        g.fillRoundedRectangle (box, 5.0f);
        outline (g, box.reduced (0.4f), 5.0f, 0.8f, Colours::white.withMultipliedAlpha (0.045f));
    }
    if (! s.nameLabel.isEmpty())
    {
        const auto r = s.nameLabel.toFloat();
        const Rectangle<float> chip (r.getX() + 1.0f, r.getY() + 2.0f, r.getWidth() - 2.0f, r.getHeight() - 4.0f);
        g.setColour (s.accent.withMultipliedAlpha (0.16f));
        g.fillRoundedRectangle (chip, 4.0f);
        outline (g, chip.reduced (0.4f), 4.0f, 0.9f, s.accent.withMultipliedAlpha (0.46f));
    }
}

// The MIDI and FX / PLUGINS group frames of the narrow layout.
void paintStripSectionCaption (juce::Graphics& g, Rectangle<int> area, const juce::String& caption)
{
    if (area.isEmpty())
        return;
    const auto r = area.toFloat();
    const Rectangle<float> frame (r.getX() - 3.0f, r.getY() - 1.0f, r.getWidth() + 6.0f, r.getHeight() + 2.0f);
    g.setColour (Colour (0xff17171e).withMultipliedAlpha (0.88f));
    g.fillRoundedRectangle (frame, 5.0f);
    outline (g, frame.reduced (0.4f), 5.0f, 0.8f, Colours::white.withMultipliedAlpha (0.04f));
    drawLine (g, caption, { r.getX() + 5.0f, r.getY(), r.getWidth() - 10.0f, 13.0f },
              Justification::centredLeft, paintFont (8.4f, true, 0.14f), kMutedText.withMultipliedAlpha (0.8f));
}

// The knob grid's caption: a frame and short caption in focus mode, a legend
// on the grid's top edge in the narrow mixer, a plain caption in the wide one.
void paintKnobGridCaption (juce::Graphics& g, const EditorPaintModel& m, const StripPaint& s)
{
    if (s.knobArea.isEmpty())
        return;
    const auto k = s.knobArea.toFloat();
    const float x = k.getX(), y = k.getY(), w = k.getWidth(), h = k.getHeight();
    // Focus mode is tested before the wide layout, so it wins when both flags are set.
    if (m.focusLayoutActive)
    {
        outline (g, { x - 5.0f, y - 3.0f, w + 10.0f, h + 4.0f }, 4.0f, 1.0f, Colours::white.withMultipliedAlpha (0.13f));
        drawLine (g, s.showEqPage ? "EQ" : "SOM", { x + 5.0f, y + 1.0f, w - 10.0f, juce::jmin (14.0f, h - 4.0f) },
                  Justification::centredLeft, paintFont (10.0f, true, 0.14f), kMutedText.withMultipliedAlpha (0.75f));
        return;
    }
    const juce::String caption (s.showEqPage ? "EQ 3 BANDAS" : "EFEITOS");
    if (m.wideMixerLayout)
    {
        drawLine (g, caption, { x, y - 10.0f, w, 12.0f }, Justification::centredLeft, paintFont (8.8f, true, 0.14f), kCaption);
        return;
    }
    const auto font = paintFont (9.4f, true, 0.14f);
    // The gap is the caption's measured width plus 5 px on either side, centred on the grid. For w
    // = 100 and a caption 60 wide it is 70, from x + 15 to x + 85, with line pieces from x - 5 to
    // x + 15 and from x + 85 to x + 105.
    const float gapWidth = measureTextWidth (font, caption) + 10.0f;
    const float gapLeft = x - 5.0f + (w + 10.0f) / 2.0f - gapWidth / 2.0f;
    const float gapRight = gapLeft + gapWidth;
    g.setColour (Colours::white.withMultipliedAlpha (0.095f));
    g.drawLine (x - 5.0f, y - 4.0f, gapLeft, y - 4.0f, 0.9f);
    g.drawLine (gapRight, y - 4.0f, x + w + 5.0f, y - 4.0f, 0.9f);
    // The text box runs from y - 10 to y + 2, so its middle falls on the line at y - 4.
    drawLine (g, caption, { gapLeft, y - 10.0f, gapWidth, 12.0f }, Justification::centred, font, kMutedText.withMultipliedAlpha (0.76f));
}
} // namespace

void paintStrip (juce::Graphics& g, const EditorPaintModel& m, int channel)
{
    // The channel is used as an index without a range check; the caller must pass one that exists
    // in the model's strips.
    const auto& s = m.strips[(size_t) channel];
    // While the master is shown no channel counts as selected, even though the model still holds a
    // selected channel.
    const bool selected = ! m.masterShown && m.selectedChannel == channel;
    const bool empty = ! s.occupied;
    paintStripCard (g, m, s.bounds, selected, empty, s.muted, isDimmed (m.anySoloActive, s.soloed, s.muted));

    if (m.wideMixerLayout)
    {
        paintStripDecorations (g, s);
        if (empty)
            return;
    }
    else if (empty)
        paintLargePlus (g, s);
    else
        paintReadouts (g, s);

    // Stops empty channels of the narrow layout, which have just had their plus; those of the wide
    // layout have returned above.
    if (empty)
        return;
    paintStripSectionCaption (g, s.midiGroupArea, "MIDI");
    paintStripSectionCaption (g, s.effectsGroupArea, "FX / PLUGINS");
    paintKnobGridCaption (g, m, s);
}
} // namespace editorpaint::detail
