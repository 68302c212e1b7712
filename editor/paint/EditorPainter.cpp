/*
 * Draws the editor from a filled model in two passes, one behind the child components and one over
 * them. The first pass goes from back to front: background, chip row, strips, master column,
 * status dot and fader marks. Two static helpers turn live components into the plain values that
 * the pass later draws. The detail functions at the end are the shared text, outline and clip
 * tools of the painting steps.
 */
#include "editor/paint/EditorPainter.h"

#include "editor/paint/detail/PaintSteps.h"
#include "ui/skin/TavrelDAWArtwork.h"
#include "ui/skin/TavrelLiveSkin.h"

namespace editorpaint
{
using juce::Colour;
namespace Colours = juce::Colours;
using juce::Rectangle;

namespace
{
const Colour kBackground (0xff0a0a0d);

// Status dot: a soft halo and a solid dot left of the header's text.
void paintStatusDot (juce::Graphics& g, const StatusDot& s)
{
    // The dot can lie outside the label: when the text fills it, the halo reaches 18.5 pixels past
    // the left edge, which the 24 pixel margin covers.
    if (s.labelBounds.isEmpty() || ! detail::meetsClip (g, s.labelBounds.expanded (24, 8), 0))
        return;
    // Counts back from the label's right edge, so the text must be right-aligned. With the edge at
    // 300 and 80 pixels of text, the text starts at 220 and the dot is centred on 208.
    const float cx = (float) s.labelBounds.getRight() - s.textWidth - 12.0f;
    const float cy = (float) s.labelBounds.getCentreY();
    g.setColour (s.colour.withMultipliedAlpha (0.28f));
    g.fillEllipse (cx - 6.5f, cy - 6.5f, 13.0f, 13.0f);
    g.setColour (s.colour);
    g.fillEllipse (cx - 4.5f, cy - 4.5f, 9.0f, 9.0f);
}

// The 0 dB mark: a tick (horizontal fader) or two ticks around the track
// (vertical fader), with a small "0".
void paintUnityMark (juce::Graphics& g, const UnityMark& mark, float size)
{
    // The ticks and the "0" may reach past a narrow slider's sides.
    if (! mark.visible || mark.bounds.isEmpty() || ! detail::meetsClip (g, mark.bounds, 32))
        return;
    const auto colour = Colours::white.withMultipliedAlpha (0.4f);
    const auto font = detail::paintFont (8.0f, true, 0.14f);
    const float x = (float) mark.bounds.getX(), y = (float) mark.bounds.getY();
    const float p = mark.position;
    g.setColour (colour);
    if (mark.horizontal)
    {
        g.fillRect (x + p - 0.75f, y + 2.0f, 1.5f, juce::jmin (size, 10.0f));
        detail::drawLine (g, "0", { x + p - 7.0f, y - 9.0f, 14.0f, 9.0f }, juce::Justification::centred, font, colour);
        return;
    }
    const float cx = x + (float) mark.bounds.getWidth() / 2.0f;
    // Both lengths grow with size but have a floor. Size 13 gives a gap of 7.15 and a tick of
    // 11.05, so with the 13 pixels for the "0" the mark reaches 31.2 pixels from the centre, just
    // inside the 32 pixel clip margin above.
    const float gap = juce::jmax (5.0f, size * 0.55f);
    const float tick = juce::jmax (7.0f, size * 0.85f);
    g.fillRect (cx - gap - tick, y + p - 0.75f, tick, 1.5f);
    g.fillRect (cx + gap, y + p - 0.75f, tick, 1.5f);
    const Rectangle<float> textArea (cx - gap - tick - 13.0f, y + p - 5.0f, 11.0f, 10.0f);
    detail::drawLine (g, "0", textArea.toNearestInt().toFloat(), juce::Justification::centredRight, font, colour);
}
} // namespace

void EditorPainter::paint (juce::Graphics& g, const EditorPaintModel& m) const
{
    g.setColour (kBackground);
    g.fillRect (m.localBounds);
    if (! m.wideMixerLayout)
        TavrelDAWArtwork::drawGraphite (g, m.localBounds.toFloat(), 0.16f);

    if (m.focusLayoutActive)
        detail::paintChipRow (g, m);

    if (m.wideMixerLayout)
    {
        Rectangle<int> all;
        for (auto& s : m.strips)
            if (! s.bounds.isEmpty())
                all = all.isEmpty() ? s.bounds : all.getUnion (s.bounds);
        if (! all.isEmpty())
        {
            g.setColour (kBackground);
            g.fillRoundedRectangle (all.expanded (3, 2).toFloat(), 10.0f);
        }
    }

    for (int c = 0; c < kNumChannels; ++c)
        if (! m.strips[(size_t) c].bounds.isEmpty() && detail::meetsClip (g, m.strips[(size_t) c].bounds, 10))
            detail::paintStrip (g, m, c);

    detail::paintMasterColumn (g, m);
    paintStatusDot (g, m.status);

    // The marks come after the strips and the master column, whose panels would otherwise cover
    // them.
    paintUnityMark (g, m.masterFaderMark, 10.0f);
    if (m.focusLayoutActive && m.selectedChannel >= 0 && m.selectedChannel < kNumChannels)
        paintUnityMark (g, m.strips[(size_t) m.selectedChannel].fader, 13.0f);
}

void EditorPainter::paintOverChildren (juce::Graphics& g, const EditorPaintModel& m) const
{
    // Restores the caller's clip on return, undoing the overlay exclusions.
    juce::Graphics::ScopedSaveState outer (g);
    for (auto& overlay : m.openOverlays)
        if (! overlay.isEmpty())
            g.excludeClipRegion (overlay);

    for (auto& s : m.strips)
    {
        if (s.bounds.isEmpty() || ! s.showsSound || s.powerOn || ! detail::meetsClip (g, s.bounds, 4))
            continue;
        // Scoped to one strip, so that its power switch is cut out of its own veil and the next
        // strip starts from the outer clip again.
        juce::Graphics::ScopedSaveState inner (g);
        if (! s.powerButton.isEmpty())
            g.excludeClipRegion (s.powerButton);
        g.setColour (Colour (0xff08090b).withMultipliedAlpha (0.55f));
        g.fillRoundedRectangle (s.bounds.toFloat(), 9.0f);
    }
}

void EditorPainter::paintEditorPanel (juce::Graphics& g, Rectangle<float> r, float corner,
                                      bool highlighted, bool empty, bool alternate, bool tight)
{
    juce::ignoreUnused (tight);
    if (r.isEmpty())
        return;
    // The two choices rank their flags differently: empty wins over highlighted for the fill, but
    // highlighted wins for the edge. A panel that is both gets the darkest fill with the bright
    // edge.
    const Colour fill = empty ? Colour (0xff0d0d11)
                      : highlighted ? Colour (0xff1c1c24)
                      : alternate ? Colour (0xff1b1318)
                                  : Colour (0xff14141a);
    const Colour edge = highlighted ? Colour (0xffff5a6e).withMultipliedAlpha (0.85f)
                      : empty ? Colour (0xff22222b)
                              : Colour (0xff2b2b36);
    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);
    // The half pixel inset keeps the 1 pixel stroke, which is centred on its path, wholly inside
    // r.
    detail::outline (g, { r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f }, corner, 1.0f, edge);
}

UnityMark EditorPainter::unityMarkFor (const juce::Slider& slider, double value, const juce::Component& editor)
{
    UnityMark mark;
    // isVisible reads the slider's own flag and not its parents', so a slider inside a hidden
    // parent still gets a mark.
    mark.visible = slider.isVisible() && slider.getWidth() > 0 && slider.getHeight() > 0;
    if (! mark.visible)
        return mark;
    mark.horizontal = slider.isHorizontal();
    mark.bounds = editor.getLocalArea (&slider, slider.getLocalBounds());
    // Stays relative to the slider while bounds are in editor coordinates; paintUnityMark adds the
    // two.
    mark.position = slider.getPositionOfValue (value);
    return mark;
}

StatusDot EditorPainter::statusDotFor (const juce::Label& statusLabel, Colour statusColour)
{
    StatusDot s;
    s.colour = statusColour;
    // A hidden label leaves the bounds empty, which paintStatusDot takes as no dot.
    if (statusLabel.isVisible())
        s.labelBounds = statusLabel.getBounds();
    s.textWidth = measureTextWidth (statusLabel.getFont(), statusLabel.getText());
    return s;
}

namespace detail
{
juce::Font paintFont (float height, bool bold, float kerning)
{
    auto face = TavrelLiveSkin::typefaceFor (bold ? TavrelLiveSkin::Face::bold : TavrelLiveSkin::Face::regular);
    juce::Font f = face != nullptr ? juce::Font (face) : juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
    // Needed for both branches, since a font made from a typeface alone does not carry the
    // requested height. Kerning is a share of that height: 0.14 at height 8 adds 1.12 pixels per
    // character.
    f.setHeight (height);
    f.setExtraKerningFactor (kerning);
    return f;
}

void drawLine (juce::Graphics& g, const juce::String& text, Rectangle<float> area,
               juce::Justification just, const juce::Font& font, Colour colour)
{
    if (area.isEmpty())
        return;
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, just, false);
}

void drawFitted (juce::Graphics& g, const juce::String& text, Rectangle<int> area,
                 juce::Justification just, const juce::Font& font, Colour colour, float minScale)
{
    if (area.isEmpty())
        return;
    g.setColour (colour);
    g.setFont (font);
    // Keeps to one line: text that is too wide is squeezed down to minScale, and shortened if it
    // still does not fit. A minScale of 1 rules out squeezing.
    g.drawFittedText (text, area, just, 1, minScale);
}

void outline (juce::Graphics& g, Rectangle<float> r, float corner, float thickness, Colour colour)
{
    // Callers subtract their inset first, so a tiny rectangle can arrive with no size or a
    // negative one.
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    g.setColour (colour);
    g.drawRoundedRectangle (r, corner, thickness);
}

void dashedOutline (juce::Graphics& g, const juce::Path& shape, float dash, float gap, float thickness, Colour colour)
{
    const float lengths[] = { dash, gap };
    juce::Path dashed;
    // The result is the outline of the dashes, already as thick as asked, so it is filled and not
    // stroked.
    juce::PathStrokeType (thickness).createDashedStroke (dashed, shape, lengths, 2);
    g.setColour (colour);
    g.fillPath (dashed);
}

bool meetsClip (const juce::Graphics& g, Rectangle<int> r, int grow)
{
    // grow must cover whatever the caller draws outside r, or a partial repaint would leave that
    // part missing.
    return g.getClipBounds().intersects (r.expanded (grow));
}
} // namespace detail
} // namespace editorpaint
