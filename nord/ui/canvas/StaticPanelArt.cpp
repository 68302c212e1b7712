/*
 * Paints the parts of the panel that do not change with a control's value, back to front, in
 * design units. paintStaticPanel is the entry point and fixes the order; region 1 gets a flat fill
 * in place of the chassis and leaves out the keybed, the brand and the split-point LEDs. Many
 * positions come from tables of controls, plates and LEDs, while cap, knob and dial faces are
 * delegated to panelpaint. Text drawn here becomes filled outlines through textOutlinePath, which
 * builds them on a baseline at y 0 for the caller to move into place.
 */
#include "nord/ui/canvas/StaticPanelArt.h"

#include "nord/panel/PanelControlTable.h"
#include "nord/ui/canvas/KeybedGeometry.h"
#include "nord/ui/canvas/PanelPainters.h"
#include "nord/ui/canvas/ReadableLegends.h"
#include "ui/skin/TavrelLiveSkin.h"

#include <cmath>

namespace tavreldaw::nord::staticart
{
namespace staticart_detail
{
using juce::Colour;
using juce::ColourGradient;

constexpr juce::uint32 printLine = 0xffaab5c4;
constexpr juce::uint32 plateTop = 0xffc3ccd9;
constexpr juce::uint32 plateBottom = 0xffaeb8c6;
constexpr juce::uint32 socketGrey = 0xff595554;

juce::Path polygon(std::initializer_list<juce::Point<float>> points)
{
    juce::Path p;
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    p.closeSubPath();
    return p;
}

// Both ends share x 0, so the colour varies with y alone. yTop and yBottom are panel coordinates,
// not relative to the shape being filled, and callers may add stops between them as fractions of
// that distance.
ColourGradient vertical(juce::uint32 top, float yTop, juce::uint32 bottom, float yBottom)
{
    return ColourGradient(Colour(top), 0.0f, yTop, Colour(bottom), 0.0f, yBottom, false);
}

// Key caps, slots and displays need a rectangle, which boundsOf works out; the raw fields will not
// do for every kind, since paintKnobScales reads a knob's x and y as its centre and w as its
// radius.
juce::Rectangle<float> rectOf(const faithful::Control& c)
{
    const auto b = faithful::boundsOf(c);
    return { b.x, b.y, b.w, b.h };
}

// The body's top panel outline, used again to clip its grain.
juce::Path topPanelPath()
{
    return polygon({ { 108, 98 }, { 2064, 98 }, { 2092, 372 }, { 80, 372 } });
}

// The body's drop shadow (black at 0.55, blur radius 26, offset 0, 12) built from
// stacked translucent rounded rectangles: a blurred image of the whole body
// costs several times more per tile, and the body hides all but its fringe.
void paintChassisShadow(juce::Graphics& g)
{
    // The skipped area reaches over the keybed, which paintChassis itself does not fill between y
    // 372 and 603. paintKeybed has to follow, or that area would stay bare.
    juce::Graphics::ScopedSaveState s(g);
    // Everything inside this rectangle is covered by opaque art drawn afterwards.
    g.excludeClipRegion({ 120, 110, 1932, 520 });
    const juce::Rectangle<float> body(30.0f, 104.0f + 12.0f, 2112.0f, 536.0f);
    constexpr int layers = 13;
    constexpr float radius = 26.0f;
    // Overlapping layers add up to 1 - (1 - a)^13, so solving for 0.55 gives each layer an alpha
    // of about 0.06.
    const float alpha = 1.0f - std::pow(1.0f - 0.55f, 1.0f / (float) layers);
    g.setColour(juce::Colours::black.withAlpha(alpha));
    for (int k = 0; k < layers; ++k)
    {
        // The layers step inwards by 4 units, from 24 outside the body at k 0, through its edge at
        // k 6, to 24 inside at k 12. Fewer of them overlap further out, which makes the fade; the
        // innermost corner would be 14 - 24 = -10 and is held at 2.
        const float grow = radius - 2.0f * radius * ((float) k + 0.5f) / (float) layers;
        const auto r = body.expanded(grow);
        g.fillRoundedRectangle(r, std::max(14.0f + grow, 2.0f));
    }
}

juce::Path leftCheekPath()
{
    auto p = polygon({ { 80, 97 }, { 112, 97 }, { 82, 372 }, { 74, 603 }, { 68, 641 }, { 42, 641 }, { 22, 592 } });
    return p.createPathWithRoundedCorners(9.0f);
}

void paintCheek(juce::Graphics& g, bool right)
{
    // The right cheek is the left one reflected by x' = 2172 - x, so the outer edge at 22 lands on
    // 2150 and the inner corner at 112 on 2060. Only the paths are mirrored; gradients must be
    // given in final coordinates.
    const auto mirror =
        right ? juce::AffineTransform::scale(-1.0f, 1.0f).translated(2172.0f, 0.0f) : juce::AffineTransform();
    auto cheek = leftCheekPath();
    cheek.applyTransform(mirror);

    // On the right the colours and the stop swap with the sides, 0.35 becoming 1 - 0.35 = 0.65, so
    // the brighter red stays on the outer edge of both cheeks.
    ColourGradient fill =
        right ? ColourGradient(Colour(0xff5c141b), 2060.0f, 0.0f, Colour(0xff8e2731), 2150.0f, 0.0f, false)
              : ColourGradient(Colour(0xff8e2731), 22.0f, 0.0f, Colour(0xff5c141b), 112.0f, 0.0f, false);
    fill.addColour(right ? 0.65 : 0.35, Colour(0xff701b24));
    g.setGradientFill(fill);
    g.fillPath(cheek);
    {
        juce::Graphics::ScopedSaveState s(g);
        g.reduceClipRegion(cheek);
        g.setTiledImageFill(TavrelLiveSkin::grainTexture(), 0, 0, 0.8f);
        g.fillPath(cheek);
        g.setGradientFill(ColourGradient(juce::Colours::white.withAlpha(0.1f), 0.0f, 98.0f,
                                         juce::Colours::white.withAlpha(0.0f), 0.0f, 300.0f, false));
        g.fillPath(cheek);
    }
    g.setColour(Colour(0x48ffffff));
    g.strokePath(cheek, juce::PathStrokeType(0.9f));

    juce::Path inner;
    inner.startNewSubPath(112, 100);
    inner.lineTo(82, 372);
    inner.lineTo(74, 603);
    inner.applyTransform(mirror);
    g.setColour(Colour(0xaa2c070c));
    g.strokePath(inner, juce::PathStrokeType(1.3f));
}

// Source-unit rectangle to design units.
juce::Rectangle<float> sourceRect(float px, float py, float pw, float ph)
{
    return { faithful::designX(px), faithful::designY(py), pw * faithful::sourceToDesignScale,
             ph * faithful::sourceToDesignScale };
}

// x is the left edge and baseY the lower edge for every direction, with the shape growing upwards
// to smaller y. w and h are the final width and height, so callers swap them for sideways
// triangles.
juce::Path triangleMark(float x, float baseY, float w, float h, int direction)
{
    // direction: 0 up, 1 left, 2 right
    juce::Path t;
    if (direction == 0)
        t.addTriangle(x, baseY, x + w, baseY, x + 0.5f * w, baseY - h);
    else if (direction == 1)
        t.addTriangle(x + w, baseY, x + w, baseY - h, x, baseY - 0.5f * h);
    else
        t.addTriangle(x, baseY, x, baseY - h, x + w, baseY - 0.5f * h);
    return t;
}
} // namespace staticart_detail

using namespace staticart_detail;

// ---- Text ------------------------------------------------------------------

juce::Path textOutlinePath(const juce::String& text, float height, float hScale, juce::Path* marks, int face,
                           float extraKerning)
{
    // Ordinary characters gather in run and are laid out together, while codes 1 to 5 become drawn
    // symbols between the runs. x is the pen position that both advance. With marks null the
    // symbols join the returned path; otherwise they are added to marks, so the caller can give
    // them another colour.
    juce::Path out;
    // This return leaves marks as it was, so a caller that reuses the path clears it first, as
    // legendPath does.
    if (text.isEmpty() || height <= 0.0f)
        return out;
    // The skin's fonts are 1.2 times their nominal size; ask for the height itself.
    const auto font = TavrelLiveSkin::font(face, height / 1.2f, extraKerning);
    const float markW = 0.62f * height, markH = 0.55f * height, markGap = 0.18f * height;

    float x = 0.0f;
    juce::String run;
    auto flushRun = [&] {
        if (run.isEmpty())
            return;
        juce::GlyphArrangement ga;
        ga.addLineOfText(font, run, x, 0.0f);
        juce::Path p;
        ga.createPath(p);
        out.addPath(p);
        if (ga.getNumGlyphs() > 0)
            x = std::max(x, ga.getGlyph(ga.getNumGlyphs() - 1).getRight());
        run.clear();
    };

    for (auto it = text.getCharPointer(); !it.isEmpty();)
    {
        const auto ch = it.getAndAdvance();
        if (ch < 1 || ch > 5)
        {
            run += juce::String::charToString(ch);
            continue;
        }
        // Pending text has to be laid out first, because only that moves x to where the mark
        // begins.
        flushRun();
        x += markGap;
        juce::Path mark;
        switch (ch)
        {
            case 1:
            {
                const auto tri = triangleMark(x, 0.0f, markW, markH, 0);
                juce::PathStrokeType(0.09f * height).createStrokedPath(mark, tri);
                break;
            }
            case 2: mark = triangleMark(x, 0.0f, markW, markH, 0); break;
            // Sideways marks take markH as width and markW as height, and the advance below uses
            // markH to match. At height 10 such a mark moves x by 1.8 + 5.5 + 1.8 = 9.1, an
            // upright one by 9.8.
            case 3: mark = triangleMark(x, -0.05f * height, markH, markW, 1); break;
            case 4: mark = triangleMark(x, -0.05f * height, markH, markW, 2); break;
            default:
                mark = triangleMark(x, 0.0f, markW, 0.45f * markH, 0);
                mark.addPath(triangleMark(x, -0.55f * markH, markW, 0.45f * markH, 0));
                break;
        }
        x += (ch == 3 || ch == 4 ? markH : markW) + markGap;
        if (marks != nullptr)
            marks->addPath(mark);
        else
            out.addPath(mark);
    }
    flushRun();

    const auto scale = juce::AffineTransform::scale(hScale, 1.0f);
    out.applyTransform(scale);
    if (marks != nullptr)
        marks->applyTransform(scale);
    return out;
}

juce::Colour printInkColour(int style)
{
    switch (style)
    {
        case 1: return Colour(0xffb2bacb);
        case 2: return Colour(0xff17181d);
        case 3: return Colour(0xff383c46);
        case 6: return Colour(0xff111216);
        default: return Colour(0xfff4f2f0);
    }
}

juce::Path legendPath(const panelart::PanelLegend& legend, juce::Path& marks)
{
    marks.clear();
    // This width factor decides the look only for legends without a boxWidth; with one, the fit
    // below stretches or squeezes the result to that width whatever it was.
    const float hScale = (legend.style >= 4 && legend.style <= 7) ? 1.42f : 0.885f;
    auto text = textOutlinePath(juce::String::fromUTF8(legend.text), legend.size, hScale, &marks);
    juce::Path both(text);
    both.addPath(marks);
    const auto bounds = both.getBounds();
    if (bounds.isEmpty())
        return text;

    // With a measured width of 20 and a boxWidth of 30, sx is 1.5; a centred legend at x 100 then
    // starts at 100 - 15 = 85. Text and marks are measured together, so a mark at either end
    // counts towards the alignment.
    float sx = 1.0f;
    if (legend.boxWidth > 0.0f && bounds.getWidth() > 0.0f)
        sx = legend.boxWidth / bounds.getWidth();
    const float width = bounds.getWidth() * sx;
    float left = legend.x;
    if (legend.align == panelart::LegendAlign::Centre)
        left = legend.x - 0.5f * width;
    else if (legend.align == panelart::LegendAlign::Right)
        left = legend.x - width;
    // Capitals centred on y + size / 2: the baseline sits a third of a size lower.
    const float baseline = legend.y + 0.5f * legend.size + 0.36f * legend.size;
    // Order matters: the left edge goes to x 0 before scaling, so the stretch does not move it,
    // and only then to its place. Size 10 at y 100 puts the baseline at 108.6, and y is not
    // scaled.
    const auto place =
        juce::AffineTransform::translation(-bounds.getX(), 0.0f).scaled(sx, 1.0f).translated(left, baseline);
    text.applyTransform(place);
    marks.applyTransform(place);
    return text;
}

// Only styles 4 and 5 have a plate; an empty rectangle tells paintLegend to draw none. text must
// be the placed bounds, with marks included, for the plate to cover both.
juce::Rectangle<float> headingPlate(const panelart::PanelLegend& legend, juce::Rectangle<float> text)
{
    if (legend.style != 4 && legend.style != 5)
        return {};
    // The heading plates sit centred on the text line.
    const bool group = legend.style == 4;
    const float s = legend.size;
    const float padX = group ? 0.55f : 1.05f, h = (group ? 1.44f : 1.86f) * s;
    // x follows the measured text, but y follows the legend's own line, so plates on one line
    // agree whatever letters they hold. For style 4, size 10, y 100, the plate is 14.4 high, from
    // 97.8 to 112.2, with 5.5 of padding at each end.
    const juce::Rectangle<float> plate(text.getX() - padX * s, legend.y + 0.5f * s - 0.5f * h,
                                       text.getWidth() + 2.0f * padX * s, h);
    return plate.getWidth() > 0.0f && plate.getHeight() > 0.0f ? plate : juce::Rectangle<float>();
}

void paintLegend(juce::Graphics& g, const panelart::PanelLegend& legend)
{
    if (legend.text == nullptr || legend.text[0] == 0)
        return;
    juce::Path marks;
    const auto text = legendPath(legend, marks);
    juce::Path both(text);
    both.addPath(marks);
    const auto plate = headingPlate(legend, both.getBounds());
    if (!plate.isEmpty())
    {
        const bool group = legend.style == 4;
        // Style 4 plates take their shade from their height on the panel: y 147.75 gives t 0, the
        // lighter end, about 248.2 gives 0.5, and from about 348.65 on the shade is that of style
        // 5.
        const float t = juce::jlimit(0.0f, 1.0f, (legend.y - 147.75f) / 200.90161f);
        g.setColour(group ? Colour(0xff404a56).interpolatedWith(Colour(0xff323b46), t) : Colour(0xff323b46));
        g.fillRoundedRectangle(plate, (group ? 0.2f : 0.28f) * plate.getHeight());
    }
    const auto ink = printInkColour(legend.style);
    g.setColour(ink);
    g.fillPath(text);
    if (!marks.isEmpty())
    {
        g.setColour(legend.style <= 1 ? Colour(0xffa3b8d2) : ink);
        g.fillPath(marks);
    }
}

// The choice of legends depends on the scale of g, so the transform has to be in place before this
// call, and the same panel may show other legends at another zoom.
void paintLegends(juce::Graphics& g, int region)
{
    // The context's scale is the tile's physical pixels per design unit.
    const auto choice = readablelegends::chooseLegends(g.getInternalContext().getPhysicalPixelScaleFactor(), region);
    for (const auto& legend : choice.shown)
        paintLegend(g, legend);
}

// ---- Body and print ----------------------------------------------------------

void paintChassis(juce::Graphics& g)
{
    paintChassisShadow(g);

    const auto top = topPanelPath();
    auto body = vertical(0xffa7333e, 98.0f, 0xff7f1b25, 372.0f);
    body.addColour(0.02, Colour(0xff962833));
    body.addColour(0.075, Colour(0xff8d222d));
    body.addColour(0.2, Colour(0xff8a1f2a));
    body.addColour(0.45, Colour(0xff871c26));
    body.addColour(0.6, Colour(0xff831b25));
    body.addColour(0.8, Colour(0xff821b25));
    g.setGradientFill(body);
    g.fillPath(top);
    {
        juce::Graphics::ScopedSaveState s(g);
        g.reduceClipRegion(top);
        // The grain is anchored at 0, 0 here and in paintCheek, so the pattern depends on panel
        // position, not on the shape being filled.
        g.setTiledImageFill(TavrelLiveSkin::grainTexture(), 0, 0, 1.0f);
        g.fillPath(top);
    }

    auto strip = vertical(0xff6a161f, 356.0f, 0xff1c0406, 372.0f);
    strip.addColour(0.5, Colour(0xff48101a));
    g.setGradientFill(strip);
    // The strip is as wide as the panel is at y 372, so at 356 it sticks out past the slanted
    // sides by about 1.6 units at each end. The cheeks cover that, which is one reason they come
    // later.
    g.fillRect(80.0f, 356.0f, 2012.0f, 16.0f);
    g.setColour(Colour(0x26ffffff));
    g.drawLine(80.0f, 356.6f, 2092.0f, 356.6f, 0.8f);

    auto bottom = vertical(0xff2a2928, 603.0f, 0xff040404, 641.0f);
    bottom.addColour(0.15, Colour(0xff141313));
    g.setGradientFill(bottom);
    g.fillRect(66.0f, 603.0f, 2040.0f, 38.0f);

    paintCheek(g, false);
    paintCheek(g, true);

    g.setColour(Colour(0x40ffffff));
    g.drawLine(112.0f, 98.6f, 2060.0f, 98.6f, 1.0f);
}

// The outline leaves out a stepW by stepH notch at the top right. The steps are in the units of r
// and must be smaller than it, or the outline would cross itself; the rounding also softens the
// inner corner of the notch.
juce::Path steppedPlatePath(juce::Rectangle<float> r, float stepW, float stepH)
{
    const auto p = polygon({ { r.getX(), r.getY() },
                             { r.getRight() - stepW, r.getY() },
                             { r.getRight() - stepW, r.getY() + stepH },
                             { r.getRight(), r.getY() + stepH },
                             { r.getRight(), r.getBottom() },
                             { r.getX(), r.getBottom() } });
    return p.createPathWithRoundedCorners(3.3955f);
}

void paintPanelPrint(juce::Graphics& g)
{
    // Silver line work: the frames that group the sections of the panel.
    g.setColour(Colour(printLine));
    const juce::Rectangle<float> sections[] = {
        sourceRect(130.0f, 31.0f, 29.0f, 155.0f),  // master level and rotary speaker
        sourceRect(159.5f, 31.0f, 221.0f, 155.0f), // organ
        sourceRect(386.0f, 31.0f, 96.0f, 155.0f),  // piano
        sourceRect(487.0f, 31.0f, 138.0f, 155.0f), // program area
        sourceRect(632.0f, 31.0f, 284.0f, 155.0f), // synth
        sourceRect(919.0f, 31.0f, 228.0f, 155.0f), // layer effects
    };
    for (const auto& r : sections)
        g.drawRoundedRectangle(r, 3.4f, 3.2f);
    // The divider between the modulation units and the delay, compressor and reverb.
    g.drawLine(faithful::designX(1052.0f), faithful::designY(42.0f), faithful::designX(1052.0f),
               faithful::designY(184.0f), 3.4f);

    // Raised light plates: the lower synth row (LFO, oscillators, filter) and the
    // piano acoustics block whose captions are printed dark.
    const auto synthPlate = steppedPlatePath(sourceRect(683.0f, 126.0f, 232.0f, 59.0f), 18.0f * 1.4148f, 6.0f);
    g.setGradientFill(
        vertical(plateTop, synthPlate.getBounds().getY(), plateBottom, synthPlate.getBounds().getBottom()));
    g.fillPath(synthPlate);
    g.setColour(Colour(printLine).withAlpha(0.6f));
    g.strokePath(synthPlate, juce::PathStrokeType(0.6f));
    // Dark plates under the two pointer knobs are part of their faces; the dark
    // marks beneath the program buttons group them into pages.
    g.setColour(Colour(0xff323b46));
    g.fillRoundedRectangle(sourceRect(522.0f, 145.6f, 76.0f, 1.2f), 0.5f);

    // Printed boxes: light, outlined and red label plates.
    for (const auto& plate : panelart::plateTable())
    {
        const juce::Rectangle<float> r(plate.x, plate.y, plate.w, plate.h);
        switch (plate.kind)
        {
            case panelart::PlateKind::Light:
                g.setColour(Colour(0xffc3ccda));
                g.fillRoundedRectangle(r, 1.13184f);
                break;
            case panelart::PlateKind::Red:
                g.setColour(Colour(0xff871f2a));
                g.fillRoundedRectangle(r, 1.13184f);
                break;
            case panelart::PlateKind::Outline:
                g.setColour(Colour(printLine));
                g.drawRoundedRectangle(r.reduced(0.28296f), 1.13184f, 0.594216f);
                break;
        }
    }
}

void paintSlots(juce::Graphics& g)
{
    const auto& table = faithful::controlTable();
    // The id is used directly as the table index, so the table has to keep each control at the
    // position of its id.
    for (int id : { 9, 10, 39, 40, 91, 92, 93 })
    {
        const auto r = rectOf(table[(size_t) id]);
        const float cx = r.getCentreX();
        const auto slot = juce::Rectangle<float>(9.0f, r.getHeight() + 2.0f).withCentre(r.getCentre());
        g.setColour(Colour(0xff040506));
        g.fillRoundedRectangle(slot, 1.2f);
        g.setColour(Colour(0x30ffffff));
        g.drawRoundedRectangle(slot.expanded(0.5f), 1.4f, 0.5f);

        const auto track = juce::Rectangle<float>(6.93f, 67.77f).withCentre(slot.getCentre());
        g.setColour(Colour(0xff3d3d3b));
        g.fillRoundedRectangle(track, 0.85f);
        g.setColour(Colour(0xff101011));
        g.drawRoundedRectangle(track, 0.85f, 0.5f);
        // Segments stack upwards 5.376 apart, from y 215.341 at k 1 to 156.205 at k 12. These
        // heights are fixed and do not follow r, so moving a fader in the table would move its
        // slot but not the height of its segments.
        for (int k = 1; k <= 12; ++k)
        {
            const juce::Rectangle<float> seg(cx - 2.475f, 219.48f - 5.376f * (float) k + 1.237f, 4.95f, 2.90f);
            g.setColour(Colour(0xff5b5b5a));
            g.fillRect(seg);
            g.setColour(Colour(0x20ffffff));
            g.fillRect(seg.withHeight(0.7f));
        }
    }

    // Drawbars: a black slot, the numbered plate and the unlit LED column.
    for (int j = 0; j < 9; ++j)
    {
        const auto r = rectOf(table[(size_t) (faithful::FirstDrawbar + j)]);
        g.setColour(Colour(0xff040506));
        g.fillRoundedRectangle(r, 1.2f);
        // Like the heights of the fader segments, the LED columns have their own coordinates and
        // do not use r: the first is centred at about 528.42 and each next one 27.45 further
        // right.
        const float columnX = ((float) j * 19.4f + 216.41f - 132.0f) * 1.4148f + 409.0f;
        const float rowY0 = (1.0f * 5.63f + 2.4f) * 1.4148f + 232.355f;
        const float rowY8 = (8.0f * 5.63f + 2.4f) * 1.4148f + 232.355f;
        // rowY0 is the centre of row 1 and rowY8 that of row 8; a margin of 3.6 above and below
        // gives a plate from about 240.1 to 303.1. The row formula is repeated in the loop below
        // and both must agree.
        const juce::Rectangle<float> plate(columnX - 6.0f, rowY0 - 3.6f, 12.0f, rowY8 - rowY0 + 7.2f);
        g.setGradientFill(vertical(plateTop, plate.getY(), plateBottom, plate.getBottom()));
        g.fillRoundedRectangle(plate, 1.0f);
        g.setColour(Colour(0xff15171b));
        g.fillRect(columnX - 4.2f, plate.getY() + 0.8f, 8.4f, plate.getHeight() - 1.6f);
        for (int k = 1; k <= 8; ++k)
        {
            const float y = ((float) k * 5.63f + 2.4f) * 1.4148f + 232.355f;
            g.setColour(Colour(0xff55575b));
            g.fillRect(columnX - 3.395f, y - 2.615f, 6.79f, 5.23f);
            g.setColour(Colour(0xff17181d));
            auto num = textOutlinePath(juce::String(k), 3.0f, 0.885f, nullptr);
            const auto nb = num.getBounds();
            // Subtracting the outline's own left edge removes the space a glyph carries before it,
            // so all digits start 0.6 inside the plate.
            num.applyTransform(juce::AffineTransform::translation(plate.getX() + 0.6f - nb.getX(), y + 1.1f));
            g.fillPath(num);
        }
    }
}

void paintPrintedSymbols(juce::Graphics& g)
{
    auto stroke = [&](std::initializer_list<juce::Point<float>> sourcePoints, juce::uint32 colour, float width) {
        juce::Path p;
        bool first = true;
        for (auto pt : sourcePoints)
        {
            const juce::Point<float> d(faithful::designX(pt.x), faithful::designY(pt.y));
            if (first)
                p.startNewSubPath(d);
            else
                p.lineTo(d);
            first = false;
        }
        g.setColour(Colour(colour));
        g.strokePath(p, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // Tick groups beside the level faders (0, half and full level).
    for (float x : { 165.2f, 188.4f, 393.5f, 416.9f, 639.7f, 663.1f, 686.5f })
        for (float y : { 46.0f, 72.1f, 98.2f })
            stroke({ { x + 4.2f, y }, { x + 5.6f, y } }, 0xfff4f2f0, 0.5f);
    // The wave glyph on the LFO waveform button's caption line.
    juce::Path wave;
    for (int i = 0; i <= 16; ++i)
    {
        // The minus sends the first half of the wave upwards: at i 4, t is 0.25 and the point is
        // at source (690, 132.4).
        const float t = (float) i / 16.0f;
        const juce::Point<float> d(faithful::designX(688.0f + 8.0f * t),
                                   faithful::designY(133.6f - 1.2f * std::sin(t * juce::MathConstants<float>::twoPi)));
        if (i == 0)
            wave.startNewSubPath(d);
        else
            wave.lineTo(d);
    }
    g.setColour(Colour(0xff17181d));
    g.strokePath(wave, juce::PathStrokeType(0.6f));
}

void paintDisplayFrames(juce::Graphics& g)
{
    const auto& table = faithful::controlTable();
    for (int id : { 77, 101 })
    {
        const auto r = rectOf(table[(size_t) id]);
        g.setColour(Colour(0xff0b0c0e));
        g.fillRoundedRectangle(r.expanded(1.13f), 1.13f);
        g.setColour(Colour(0xff06090c));
        g.fillRect(r);
        g.setColour(Colour(0x26ffffff));
        g.drawLine(r.getX(), r.getBottom() - 0.35f, r.getRight(), r.getBottom() - 0.35f, 0.7f);
    }
}

void paintKnobScales(juce::Graphics& g)
{
    using panelpaint::CapStyle;
    // Besides the scales this loop paints the caps, knobs and dials themselves. centre and r hold
    // only for the round kinds, so the cap cases go through rectOf.
    for (const auto& c : faithful::controlTable())
    {
        if (c.id == 0)
            continue;
        const juce::Point<float> centre(c.x, c.y);
        const float r = c.w;
        switch ((int) c.kind)
        {
            case 0:
            case 5: panelpaint::keyCap(g, rectOf(c), CapStyle::Dark, false); break;
            case 1: panelpaint::keyCap(g, rectOf(c), CapStyle::Framed, false); break;
            case 2: panelpaint::keyCap(g, rectOf(c), CapStyle::Red, false); break;
            case 3:
            case 4: panelpaint::keyCap(g, rectOf(c), CapStyle::Light, false); break;
            case 6:
                panelpaint::knobScale(g, c.id, centre, r);
                panelpaint::knobBody(g, centre, r);
                break;
            case 7:
            {
                // The printed volume wedge grows from thin at the left to wide at the right.
                juce::Path wedge;
                const int steps = 48;
                auto at = [&](float angle, float radius) {
                    return juce::Point<float>(centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle));
                };
                for (int i = 0; i <= steps; ++i)
                {
                    const float o = (float) i / (float) steps;
                    // The angle runs from -2.2 to 2.45 radians, clockwise from the top. The outer
                    // edge follows the smooth curve (3 - 2o) times o squared, going from 1.12 r at
                    // o 0 through 1.30 r at 0.5 to 1.48 r at 1 and levelling off at both ends.
                    const float a = -2.2f + o * (2.45f + 2.2f);
                    const float outer = ((3.0f - 2.0f * o) * 0.36f * o * o + 1.12f) * r;
                    if (i == 0)
                        wedge.startNewSubPath(at(a, outer));
                    else
                        wedge.lineTo(at(a, outer));
                }
                // The inner edge is walked backwards so the outline stays one closed band; walking
                // it forwards would make it cross itself.
                for (int i = steps; i >= 0; --i)
                {
                    const float o = (float) i / (float) steps;
                    wedge.lineTo(at(-2.2f + o * (2.45f + 2.2f), 1.09f * r));
                }
                wedge.closeSubPath();
                g.setColour(Colour(0xfff3f2f0));
                g.fillPath(wedge);
                panelpaint::knobBody(g, centre, r);
                break;
            }
            case 8: panelpaint::dialBody(g, centre, r, false); break;
            case 9: panelpaint::dialBody(g, centre, r, true); break;
            case 10:
            {
                // Pointer knobs sit on a dark plate, round at the top.
                const float w = 3.49f * r;
                // For r 10 the plate is 34.9 wide and 54.5 high, starting 17.64 above the centre.
                // The arc's radius is 17.45, so it runs almost concentric with the knob, its
                // centre 0.19 higher.
                const juce::Rectangle<float> plate(centre.x - 0.5f * w, centre.y - 1.764f * r, w,
                                                   1.764f * r + 3.686f * r);
                juce::Path p;
                // The arc goes from the left side over the top to the right, so the lines that
                // follow have to go down the right side, along the bottom and back up the left.
                p.addCentredArc(centre.x, plate.getY() + 0.5f * w, 0.5f * w, 0.5f * w, 0.0f,
                                -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
                p.lineTo(plate.getRight(), plate.getBottom() - 0.4f * r);
                p.quadraticTo(plate.getRight(), plate.getBottom(), plate.getRight() - 0.4f * r, plate.getBottom());
                p.lineTo(plate.getX() + 0.4f * r, plate.getBottom());
                p.quadraticTo(plate.getX(), plate.getBottom(), plate.getX(), plate.getBottom() - 0.4f * r);
                p.closeSubPath();
                g.setGradientFill(vertical(0xff404a56, plate.getY(), 0xff323b46, plate.getBottom()));
                g.fillPath(p);
                panelpaint::knobScale(g, c.id, centre, r);
                panelpaint::knobBody(g, centre, r);
                break;
            }
            default: break; // printed choices, faders, drawbars and areas have art of their own
        }
    }
}

// ---- Keybed and brand --------------------------------------------------------

void paintKeybed(juce::Graphics& g)
{
    // This colour stays visible in the gaps between the keys, which are inset by 0.75 at each
    // side.
    g.setColour(Colour(keybedFill));
    g.fillPath(polygon({ { 101.88f, 372 }, { 2072.07f, 372 }, { 2105.16f, 603 }, { 68.85f, 603 } }));

    auto top = vertical(0xfff2f2f0, 372.0f, 0xfff4f4f2, 585.0f);
    top.addColour(0.18, Colour(0xffe2e2e0));
    top.addColour(0.36, Colour(0xffe7e7e5));
    top.addColour(0.6, Colour(0xffeeeeec));
    const auto front = vertical(0xffa6a5a1, 585.0f, 0xff8e8d89, 603.0f);
    for (int i = 0; i < keybed::whiteKeyCount; ++i)
    {
        g.setGradientFill(top);
        g.fillPath(keybed::whiteKeyOutline(i, 0.75f, 372.0f, 585.0f));
        g.setGradientFill(front);
        g.fillPath(keybed::whiteKeyOutline(i, 0.75f, 585.0f, 603.0f));
        // The edges of key i are edge i - 1 and edge i, so whiteKeyEdgeX has to accept -1 for the
        // first key.
        const auto a = keybed::perspective(keybed::whiteKeyEdgeX(i - 1) + 0.75f, 585.4f);
        const auto b = keybed::perspective(keybed::whiteKeyEdgeX(i) - 0.75f, 585.4f);
        g.setColour(Colour(0xffededeb));
        g.drawLine(a.x, a.y, b.x, b.y, 0.8f);
    }

    auto edgeShadow = ColourGradient(juce::Colours::black.withAlpha(0.88f), 0.0f, 372.0f,
                                     juce::Colours::black.withAlpha(0.0f), 0.0f, 414.0f, false);
    edgeShadow.addColour(0.3, juce::Colours::black.withAlpha(0.5f));
    g.setGradientFill(edgeShadow);
    // Painted before the black keys, this shadow darkens only the white ones; the narrower one at
    // the end falls on both.
    g.fillPath(polygon({ { 101.88f, 372 }, { 2072.07f, 372 }, { 2078.09f, 414 }, { 95.87f, 414 } }));

    constexpr float topFactor = 0.974548f, frontFactor = 0.9937784f;
    // Scales x towards the vanishing centre: a point 1000 from it ends up 974.5 away at y 376 and
    // 993.8 away at y 514, so keys spread towards the player. The factor used has to match the y
    // of the point.
    auto pull = [](float x, float f) { return (x - keybed::perspectiveCentreX) * f + keybed::perspectiveCentreX; };
    for (int j = 0; j < keybed::blackKeyCount; ++j)
    {
        const float cx = keybed::blackKeyCentreX(j);
        const float l = cx - 11.0f, r = cx + 11.0f;
        const auto body = polygon({ { pull(l, topFactor), 376 },
                                    { pull(r, topFactor), 376 },
                                    { pull(r, frontFactor), 514 },
                                    { pull(l, frontFactor), 514 } });
        g.setColour(juce::Colours::black.withAlpha(0.13f));
        g.fillPath(body, juce::AffineTransform::translation(1.2f, 1.2f));
        g.setColour(Colour(0xff141416));
        g.fillPath(body);
        const float lt = pull(l + 1.6f, topFactor), rt = pull(r - 1.6f, topFactor);
        const float lf = pull(l + 1.6f, 0.9925f), rf = pull(r - 1.6f, 0.9925f);
        g.setGradientFill(vertical(0xff2e2d2e, 376.0f, 0xff282728, 496.0f));
        g.fillPath(polygon({ { lt, 376 }, { rt, 376 }, { rf, 496 }, { lf, 496 } }));
        g.setColour(Colour(0x40ffffff));
        g.drawLine(lt, 376.5f, lf, 496.0f, 0.9f);
        g.setColour(Colour(0x55000000));
        g.drawLine(rt, 376.5f, rf, 496.0f, 0.9f);
        g.setColour(Colour(0xff4a4a4d));
        g.drawLine(lf, 496.0f, rf, 496.0f, 0.9f);
        g.setGradientFill(vertical(0xff1c1c1e, 496.0f, 0xff070707, 514.0f));
        g.fillPath(polygon({ { lf, 496 }, { rf, 496 }, { pull(r, frontFactor), 514 }, { pull(l, frontFactor), 514 } }));
    }

    g.setGradientFill(ColourGradient(juce::Colours::black.withAlpha(0.95f), 0.0f, 372.0f,
                                     juce::Colours::black.withAlpha(0.0f), 0.0f, 390.0f, false));
    g.fillRect(keybed::perspective(75.0f, 372.0f).x, 372.0f, 2024.0f, 18.0f);
}

void paintBrand(juce::Graphics& g)
{
    // The bars and both words are laid out at an arbitrary size from x 0 and fitted into the box
    // at the end, so the 40 and the bar sizes matter only relative to each other.
    juce::Path first = textOutlinePath("TAVREL", 40.0f, 1.0f, nullptr, 5, 0.01f);
    juce::Path second = textOutlinePath("DAW", 40.0f, 1.0f, nullptr, 5, 0.01f);
    const float textH = 40.0f * 0.7f; // capital height of the brand face
    const float barH = 0.88f * textH;
    const float barW = 3.2f, barGap = 2.4f;
    const float heights[] = { 0.45f, 0.85f, 0.65f, 1.0f, 0.55f };
    juce::Path bars;
    float x = 0.0f;
    for (float h : heights)
    {
        bars.addRoundedRectangle(x, -0.5f * textH - 0.5f * h * barH, barW, h * barH, 1.2f);
        x += barW + barGap;
    }
    x += 4.0f;
    const auto fb = first.getBounds();
    first.applyTransform(juce::AffineTransform::translation(x - fb.getX(), 0.0f));
    x += fb.getWidth() + 1.5f;
    const auto sb = second.getBounds();
    second.applyTransform(juce::AffineTransform::translation(x - sb.getX(), 0.0f));

    // The joined path serves only to measure the whole. Its fit keeps the proportions, and
    // applying it to each part lets the parts have different colours without moving against one
    // another.
    juce::Path all(bars);
    all.addPath(first);
    all.addPath(second);
    const auto fit =
        all.getTransformToScaleToFit(juce::Rectangle<float>(1967.0f - 99.0f, 323.0f - 13.0f, 198.0f, 26.0f), true);
    g.setColour(Colour(0xfffff6f6));
    g.fillPath(bars, fit);
    g.fillPath(first, fit);
    g.setColour(Colour(0xffffc3ca));
    g.fillPath(second, fit);

    auto tag = textOutlinePath("HAMMER ACTION 88", 7.0f, 1.0f, nullptr, 1, 0.45f);
    const auto tb = tag.getBounds();
    tag.applyTransform(juce::AffineTransform::translation(1967.0f - tb.getCentreX(), 346.0f));
    g.setColour(Colour(0xffffb3b8));
    g.fillPath(tag);
}

// ---- LEDs --------------------------------------------------------------------

void paintLedSocket(juce::Graphics& g, const panelart::PanelLed& led)
{
    // The tiles print every LED unlit in its own colour.
    paintLed(g, led, false, Colour(led.colour));
}

namespace staticart_detail
{
juce::Path ledTriangle(const panelart::PanelLed& led)
{
    // a is measured along the pointing direction and b across it; the tip of Up is at the smaller
    // y.
    const float a = panelart::triangleHalfLength, b = panelart::triangleHalfWidth;
    juce::Path t;
    switch (led.shape)
    {
        case panelart::LedShape::Left:
            t.addTriangle(led.x - a, led.y, led.x + a, led.y - b, led.x + a, led.y + b);
            break;
        case panelart::LedShape::Right:
            t.addTriangle(led.x + a, led.y, led.x - a, led.y - b, led.x - a, led.y + b);
            break;
        case panelart::LedShape::Up: t.addTriangle(led.x, led.y - a, led.x - b, led.y + a, led.x + b, led.y + a); break;
        case panelart::LedShape::Down:
        case panelart::LedShape::Round:
            t.addTriangle(led.x, led.y + a, led.x - b, led.y - a, led.x + b, led.y - a);
            break;
    }
    return t;
}
} // namespace staticart_detail

void paintRoundLed(juce::Graphics& g, juce::Point<float> c, float r, bool lit, juce::Colour colour)
{
    juce::Colour body = colour;
    if (lit)
    {
        // The glow is painted first, under the body, and fades to the same colour at alpha 0 so
        // its hue holds to the edge.
        const float glow = 2.7f * r;
        g.setGradientFill(
            ColourGradient(colour.withMultipliedAlpha(0.62f), c.x, c.y, colour.withAlpha(0.0f), c.x + glow, c.y, true));
        g.fillEllipse(c.x - glow, c.y - glow, 2.0f * glow, 2.0f * glow);
    }
    else
        body = colour.interpolatedWith(Colour(socketGrey), 0.97f);
    const juce::Rectangle<float> circle(c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    g.setColour(body);
    g.fillEllipse(circle);
    g.setColour(Colour(lit ? 0x66000000u : 0xcc1a1a1cu));
    g.drawEllipse(circle, std::max(0.3f * r, 0.5f));
    if (lit)
    {
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.fillEllipse(c.x - 0.45f * r, c.y - 0.55f * r, 0.8f * r, 0.8f * r);
    }
}

void paintLed(juce::Graphics& g, const panelart::PanelLed& led, bool lit, juce::Colour colour)
{
    if (led.shape == panelart::LedShape::Round)
    {
        paintRoundLed(g, { led.x, led.y }, panelart::roundLedRadius, lit, colour);
        return;
    }
    const auto t = ledTriangle(led);
    // An unlit triangle ignores colour, unlike an unlit round LED, which keeps a trace of it.
    if (!lit)
    {
        g.setColour(Colour(0xff5c5c5d));
        g.fillPath(t);
        return;
    }
    const float glow = 5.94216f;
    g.setGradientFill(ColourGradient(colour.withMultipliedAlpha(0.55f), led.x, led.y, colour.withAlpha(0.0f),
                                     led.x + glow, led.y, true));
    g.fillEllipse(led.x - glow, led.y - glow, 2.0f * glow, 2.0f * glow);
    g.setGradientFill(ColourGradient(colour.brighter(0.35f), led.x, led.y, colour, led.x + panelart::triangleHalfWidth,
                                     led.y + panelart::triangleHalfWidth, true));
    g.fillPath(t);
}

void paintLedSockets(juce::Graphics& g)
{
    for (const auto& led : panelart::ledTable())
        paintLedSocket(g, led);
}

void paintSplitPointLeds(juce::Graphics& g)
{
    // These LEDs are not taken from ledTable: each is built here with its fields in declaration
    // order, so a change to the order of PanelLed's members affects this call.
    for (int k = 0; k < (int) keybed::splitPointWhiteKeys.size(); ++k)
        paintLedSocket(
            g, { 0, keybed::splitPointX(k), keybed::splitPointY, 0, panelart::ledAmber, panelart::LedShape::Round });
}

// ---- The whole static panel ------------------------------------------------

void paintStaticPanel(juce::Graphics& g, int region)
{
    const bool full = region != 1;
    if (full)
        paintChassis(g);
    else
    {
        g.setColour(Colour(controlBandFill));
        g.fillRect(21.0f, 97.0f, 2130.0f, 544.0f);
    }
    paintPanelPrint(g);
    paintSlots(g);
    paintPrintedSymbols(g);
    paintDisplayFrames(g);
    paintKnobScales(g);
    // Legends follow the control faces, so text that overlaps a cap or plate ends up on top.
    paintLegends(g, region);
    if (full)
    {
        paintKeybed(g);
        paintBrand(g);
    }
    // LEDs come last, after the keybed, which would otherwise cover any that lie over it.
    paintLedSockets(g);
    if (full)
        paintSplitPointLeds(g);
}
} // namespace tavreldaw::nord::staticart
