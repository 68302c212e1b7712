/*
 * Paints the panel's parts as stacks of translucent shadows, gradients, outlines and highlights,
 * laid from back to front, so the order of the fills in each painter is part of the look. Small
 * helpers supply rounded fills, circles, points on a dial and cap colours, and the larger painters
 * combine them. Printed text is turned into a glyph path first, so it can be measured, moved or
 * stretched before it is filled. Nothing is kept between calls, but the painters leave their last
 * colour or gradient set on the context.
 */
#include "nord/ui/canvas/PanelPainters.h"

#include "nord/panel/PanelControlTable.h"
#include "ui/skin/TavrelLiveSkin.h"

#include <cmath>

namespace tavreldaw::nord::panelpaint
{
namespace canvaspaint_primitives
{
using juce::Colour;

const Colour black(0xff000000);

void fillRounded(juce::Graphics& g, juce::Rectangle<float> r, float corner, Colour c)
{
    g.setColour(c);
    g.fillRoundedRectangle(r, corner);
}

// The gradient runs exactly from the top edge to the bottom edge of r, so both end colours are
// reached whatever the height.
void fillRounded(juce::Graphics& g, juce::Rectangle<float> r, float corner, Colour top, Colour bottom)
{
    g.setGradientFill(juce::ColourGradient::vertical(top, r.getY(), bottom, r.getBottom()));
    g.fillRoundedRectangle(r, corner);
}

void line(juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness, Colour c)
{
    g.setColour(c);
    g.drawLine(x1, y1, x2, y2, thickness);
}

juce::Rectangle<float> circle(juce::Point<float> c, float radius)
{
    return { c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius };
}

// Angle 0 points up and grows clockwise, hence sine for x and minus cosine for y, as y grows
// downwards. At 90 degrees and distance 10 the point is (c.x + 10, c.y). Pointers, dial ridges and
// scale labels share this convention, which keeps them aligned.
juce::Point<float> polar(juce::Point<float> c, float angleRad, float distance)
{
    return { c.x + distance * std::sin(angleRad), c.y - distance * std::cos(angleRad) };
}

struct CapColours
{
    Colour rim, bodyTop, bodyBottom, faceTop, faceBottom;
};

// Each style reacts to one flag only: Red changes with lit and ignores pressed, the others change
// with pressed and ignore lit. A pressed red cap therefore shows its state through the face offset
// and shadow in keyCap, not through colour. Framed takes the dark colours, since its red frame is
// painted separately.
CapColours capColours(CapStyle style, bool pressed, bool lit)
{
    switch (style)
    {
        case CapStyle::Red:
            return lit ? CapColours { Colour(0xff1c0403), Colour(0xffc2463f), Colour(0xff97302a), Colour(0xffea6c63),
                                      Colour(0xffcc4d46) }
                       : CapColours { Colour(0xff1c0403), Colour(0xffa23932), Colour(0xff78241d), Colour(0xffc5534c),
                                      Colour(0xffab413b) };
        case CapStyle::Light:
            return pressed ? CapColours { Colour(0xff0d0d0e), Colour(0xff85817e), Colour(0xff787471),
                                          Colour(0xff908c89), Colour(0xff85817e) }
                           : CapColours { Colour(0xff0d0d0e), Colour(0xff99958f), Colour(0xff8b8784),
                                          Colour(0xffa5a19e), Colour(0xff95918e) };
        case CapStyle::Dark:
        case CapStyle::Framed:
        default:
            return pressed ? CapColours { Colour(0xff040404), Colour(0xff20211d), Colour(0xff1a1b18),
                                          Colour(0xff242521), Colour(0xff1e1f1b) }
                           : CapColours { Colour(0xff040404), Colour(0xff2c2d28), Colour(0xff22231f),
                                          Colour(0xff30312c), Colour(0xff272823) };
    }
}

juce::Font panelFont(float height, float horizontalScale)
{
    juce::Font f;
    if (auto tf = TavrelLiveSkin::typefaceFor(TavrelLiveSkin::Face::semiBold))
        f = juce::Font(tf);
    // Set after the typeface, because assigning a new Font above replaces the whole object. The
    // floor keeps the height positive when a caller passes zero.
    f.setHeight(juce::jmax(height, 0.01f));
    f.setHorizontalScale(horizontalScale);
    return f;
}
} // namespace canvaspaint_primitives

using namespace canvaspaint_primitives;

// The body sits inside the rim, closer to the top than to the bottom, so the cap seems to have a
// front edge. A dark cap of 20 x 10 gives a body of 19 x 8.1389, leaving 0.4 of rim above and
// about 1.46 below. The light style has a smaller k and so a thinner lower rim.
juce::Rectangle<float> capBody(juce::Rectangle<float> r, CapStyle style) noexcept
{
    const float k = style == CapStyle::Light ? 0.77814f : 1.0611f;
    return { r.getX() + 0.5f, r.getY() + 0.4f, juce::jmax(r.getWidth() - 1.0f, 0.0f),
             juce::jmax(juce::jmax(r.getHeight() - k, 0.0f) - 0.8f, 0.0f) };
}

// The insets are fractions of the body, with the pair swapped for tall caps; a square body counts
// as wide. A 20 x 10 body loses 2.4 at each side and 1.5 above and below, giving a face of 15.2 x
// 7.
juce::Rectangle<float> capFace(juce::Rectangle<float> b) noexcept
{
    const bool tall = b.getHeight() > b.getWidth();
    const float v = (tall ? 0.12f : 0.15f) * b.getHeight();
    const float h = (tall ? 0.16f : 0.12f) * b.getWidth();
    return { b.getX() + h, b.getY() + v, juce::jmax(b.getWidth() - 2.0f * h, 0.0f),
             juce::jmax(b.getHeight() - 2.0f * v, 0.0f) };
}

void keyCap(juce::Graphics& g, juce::Rectangle<float> r, CapStyle style, bool pressed, bool lit)
{
    if (style == CapStyle::Framed)
    {
        // The frame lies outside r, by about 1.77 at the sides and 1.49 above and below, so a
        // repaint or clip limited to r would cut it off.
        const juce::Rectangle<float> frame { r.getX() - 1.7685f, r.getY() - 1.48554f, r.getWidth() + 3.537f,
                                             r.getHeight() + 2.97108f };
        fillRounded(g, frame, 1.6f, Colour(0xff871f2a));
        g.setColour(Colour(0x40000000));
        g.drawRoundedRectangle(frame.reduced(0.3f), 1.6f, 0.6f);
    }
    const bool light = style == CapStyle::Light;
    const auto colours = capColours(style, pressed, lit);

    // The shadow also leaves r: it ends 0.8 past the right edge and 1.6 below the bottom.
    fillRounded(g, { r.getX(), r.getY() + 0.8f, r.getWidth() + 0.8f, r.getHeight() + 0.8f }, 2.2f,
                black.withAlpha(0.45f));
    fillRounded(g, r, 1.8f, colours.rim);

    const auto b = capBody(r, style);
    fillRounded(g, b, 1.5f, colours.bodyTop, colours.bodyBottom);
    if (style != CapStyle::Red)
        line(g, b.getX() + 1.6f, b.getY() + 0.5f, b.getRight() - 1.6f, b.getY() + 0.5f, 0.7f,
             light ? juce::Colours::white.withAlpha(0.22f) : Colour(pressed ? 0x12ffffffu : 0x2cffffffu));

    // Only the face sinks when pressed; body and rim stay put. The face's shadow gets shorter and
    // fainter at the same time, which makes the press read as depth.
    auto f = capFace(b);
    if (pressed)
        f = f.translated(0.0f, 0.5f);
    // Half the shorter side gives fully rounded ends, and the light highlight below starts and
    // stops one corner in so that it stays on the straight part of the edge.
    const float corner = juce::jmin(f.getWidth(), f.getHeight()) / 2.0f;
    const float drop = light ? (pressed ? 0.3f : 0.8f) : (pressed ? 0.4f : 0.9f);
    const float shade = light ? (pressed ? 0.12f : 0.26f) : (pressed ? 0.3f : 0.55f);
    fillRounded(g, f.translated(0.0f, drop), corner, black.withAlpha(shade));
    fillRounded(g, f, corner, colours.faceTop, colours.faceBottom);
    if (light)
        line(g, f.getX() + corner, f.getY() + 0.55f, f.getRight() - corner, f.getY() + 0.55f, 0.7f,
             juce::Colours::white.withAlpha(pressed ? 0.08f : 0.22f));
}

// The cap is smaller than the skirt and its centre is lifted by 0.05 r, while the skirt is lowered
// by 0.08 r, so more of the skirt shows below than above. The shadow offsets are fixed design
// units and do not grow with r.
void knobBody(juce::Graphics& g, juce::Point<float> c, float r)
{
    g.setColour(black.withAlpha(0.42f));
    g.fillEllipse(c.x - 1.06f * r + 0.7f, c.y - r + 2.2f, 2.12f * r, 2.12f * r);

    const auto skirt = circle({ c.x + 0.05f * r, c.y + 0.08f * r }, 1.07f * r);
    g.setGradientFill(
        juce::ColourGradient::vertical(Colour(0xff2b2a28), skirt.getY(), Colour(0xff080808), skirt.getBottom()));
    g.fillEllipse(skirt);

    const float rc = 0.96f * r;
    const juce::Point<float> cap { c.x, c.y - 0.05f * r };
    g.setGradientFill(juce::ColourGradient(Colour(0xff4a4643), c.x - 0.2f * rc, cap.y - 0.8f * rc, Colour(0xff393532),
                                           c.x + 0.3f * rc, cap.y + 0.8f * rc, true));
    g.fillEllipse(circle(cap, rc));
    g.setColour(Colour(0x20ffffff));
    g.drawEllipse(circle(cap, rc - 0.4f), 0.6f);
}

// Maps the value onto a 270 degree sweep: 0 gives -135 degrees, 0.5 points straight up and 1 gives
// +135. Values outside 0..1 stop at the ends.
float knobPointerAngle(float value) noexcept
{
    return juce::jlimit(0.0f, 1.0f, value) * 4.71238f - 2.35619f;
}

void knobPointer(juce::Graphics& g, juce::Point<float> c, float r, float value, bool master)
{
    const float a = knobPointerAngle(value);
    // This must match the lifted cap centre in knobBody, otherwise the pointer would turn
    // off-centre on the cap.
    const juce::Point<float> o { c.x, c.y - 0.05f * r };
    juce::Path p;
    p.startNewSubPath(polar(o, a, 0.14f * r));
    p.lineTo(polar(o, a, 0.93f * r));
    // The width follows the radius but never falls below 1.3, so small knobs keep a readable
    // pointer. With r = 10 an ordinary knob gets 2.2, and the dark stroke beneath is 0.8 wider,
    // showing as a 0.4 edge on each side.
    const float w = juce::jmax((master ? 0.25f : 0.22f) * r, 1.3f);
    g.setColour(black.withAlpha(0.3f));
    g.strokePath(p, juce::PathStrokeType(w + 0.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(Colour(0xfff1f0ee));
    g.strokePath(p, juce::PathStrokeType(w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Draws no pointer, so the look does not depend on a value. An encoder gets a pale ring out to
// 1.17 r and a dark one to 1.08 r beneath the dial; a plain dial has only a shadow outside r.
void dialBody(juce::Graphics& g, juce::Point<float> c, float r, bool encoder)
{
    if (encoder)
    {
        g.setColour(black.withAlpha(0.35f));
        g.fillEllipse(c.x - 1.2f * r + 0.5f, c.y - 1.2f * r + 1.4f, 2.4f * r, 2.4f * r);
        g.setColour(Colour(0xffaab5c4));
        g.fillEllipse(circle(c, 1.17f * r));
        g.setColour(Colour(0xff111113));
        g.fillEllipse(circle(c, 1.08f * r));
    }
    else
    {
        g.setColour(black.withAlpha(0.45f));
        g.fillEllipse(c.x - r + 0.5f, c.y - r + 2.0f, 2.0f * r, 2.0f * r);
    }
    g.setGradientFill(juce::ColourGradient(Colour(0xff4b4744), c.x - 0.45f * r, c.y - 0.6f * r, Colour(0xff24221f),
                                           c.x + 0.6f * r, c.y + 0.7f * r, true));
    g.fillEllipse(circle(c, r));
    g.setColour(Colour(0x30000000));
    // Twenty ridges, 18 degrees apart, close the full circle; they run from 0.8 r to just inside
    // the edge.
    for (int i = 0; i < 20; ++i)
    {
        const float a = juce::degreesToRadians(18.0f * (float) i);
        const auto p1 = polar(c, a, 0.8f * r), p2 = polar(c, a, 0.99f * r);
        g.drawLine(p1.x, p1.y, p2.x, p2.y, 0.7f);
    }
    g.setColour(Colour(0x38ffffff));
    g.drawEllipse(circle(c, r - 0.6f), 0.8f);
}

// k is the corner radius; the shadow beneath is 0.6 wider at each side and rounded by 0.8 more, so
// it shows as a soft edge.
void titlePlate(juce::Graphics& g, juce::Rectangle<float> r, float k)
{
    fillRounded(g, { r.getX() - 0.6f, r.getY() + 0.6f, r.getWidth() + 1.2f, r.getHeight() + 1.2f }, k + 0.8f,
                black.withAlpha(0.3f));
    fillRounded(g, r, k, Colour(0xff404a56), Colour(0xff323b46));
}

void displayBezel(juce::Graphics& g, juce::Rectangle<float> r)
{
    // The dark outer edge is painted beyond r, so the bezel covers about half a unit more than its
    // rectangle on every side.
    fillRounded(g, r.expanded(0.49518f), 0.7074f, Colour(0xff0b0b0c));
    fillRounded(g, r, 0.99036f, Colour(0xff414142), Colour(0xff363637));
}

void lightPlate(juce::Graphics& g, juce::Rectangle<float> r, float k)
{
    fillRounded(g, r, k, Colour(0xffc3ccd9), Colour(0xffaeb8c6));
    g.setColour(Colour(0x30000000));
    g.drawRoundedRectangle(r.reduced(0.3f), k, 0.6f);
}

// r only sets where the gradient starts and ends; it neither clips nor places the path. Passing
// the bounds of the shape gives it the same shading as lightPlate, without that plate's outline.
void lightShape(juce::Graphics& g, const juce::Path& p, juce::Rectangle<float> r)
{
    g.setGradientFill(juce::ColourGradient::vertical(Colour(0xffc3ccd9), r.getY(), Colour(0xffaeb8c6), r.getBottom()));
    g.fillPath(p);
}

void drawbarHandle(juce::Graphics& g, juce::Rectangle<float> r, bool white)
{
    constexpr float corner = 1.98072f, rise = 3.67848f;
    fillRounded(g, { r.getX() - 1.4f, r.getY() + 1.3f, r.getWidth() + 1.0f, r.getHeight() + 1.0f }, corner,
                black.withAlpha(0.45f));
    juce::Path cap;
    cap.addRoundedRectangle(r, corner);
    g.setGradientFill(juce::ColourGradient::vertical(white ? Colour(0xffeeebe6) : Colour(0xff363531), r.getY(),
                                                     white ? Colour(0xffdfdcd6) : Colour(0xff262522), r.getBottom()));
    g.fillPath(cap);
    {
        // The facet has square corners, so it is clipped to the rounded cap. The scope ends before
        // the highlight and outline are drawn, because the clip would otherwise cut away the outer
        // half of the outline stroke.
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(cap);
        // The facet's upper edge is level to 55 percent of the width, then climbs by rise to the
        // right edge. On a handle 10 high it starts 6.6 below the top and ends about 2.92 below
        // it.
        const float m = r.getY() + 0.66f * r.getHeight();
        juce::Path facet;
        facet.startNewSubPath(r.getX(), m);
        facet.lineTo(r.getX() + 0.55f * r.getWidth(), m);
        facet.lineTo(r.getRight(), m - rise);
        facet.lineTo(r.getRight(), r.getBottom());
        facet.lineTo(r.getX(), r.getBottom());
        facet.closeSubPath();
        g.setColour(Colour(white ? 0x38000000u : 0x55000000u));
        // The same shape is first drawn 1.27 higher in translucent black. The opaque facet then
        // covers all but a thin band, which remains as a shadow line along the edge.
        g.fillPath(facet, juce::AffineTransform::translation(0.0f, -1.27332f));
        g.setGradientFill(juce::ColourGradient::vertical(white ? Colour(0xfff6f4f0) : Colour(0xff403f3b), m - rise,
                                                         white ? Colour(0xffd6d3cd) : Colour(0xff181715),
                                                         r.getBottom()));
        g.fillPath(facet);
    }
    line(g, r.getX() + corner, r.getY() + 0.7f, r.getRight() - corner, r.getY() + 0.7f, 0.9f,
         Colour(white ? 0x80ffffffu : 0x30ffffffu));
    g.setColour(Colour(white ? 0x55000000u : 0x90000000u));
    g.strokePath(cap, juce::PathStrokeType(0.7f));
}

void roundLed(juce::Graphics& g, juce::Point<float> c, float r, bool lit, juce::Colour colour)
{
    // The glow goes under the light and fades to nothing at 2.7 r, so a lit LED paints well
    // outside its own circle.
    if (lit)
    {
        g.setGradientFill(
            juce::ColourGradient(colour.withAlpha(0.62f), c.x, c.y, colour.withAlpha(0.0f), c.x + 2.7f * r, c.y, true));
        g.fillEllipse(circle(c, 2.7f * r));
    }
    // An unlit LED keeps only 3 percent of its colour; the rest is grey.
    g.setColour(lit ? colour : colour.interpolatedWith(Colour(0xff595554), 0.97f));
    g.fillEllipse(circle(c, r));
    g.setColour(Colour(lit ? 0x66000000u : 0xcc1a1a1cu));
    // The outline scales with r but is at least 0.5: r = 1 gets 0.5, r = 2 gets 0.6.
    g.drawEllipse(circle(c, r), juce::jmax(0.3f * r, 0.5f));
    if (lit)
    {
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.fillEllipse(c.x - 0.45f * r, c.y - 0.55f * r, 0.8f * r, 0.8f * r);
    }
}

// The centre c lies midway between tip and base, not at the centroid, so the triangle reaches
// 1.7685 each way along its direction and 2.26368 to each side. Any shape other than 1, 2 or 3
// points down.
juce::Path triangleLedPath(juce::Point<float> c, int shape)
{
    constexpr float along = 1.7685f, across = 2.26368f;
    juce::Path p;
    switch (shape)
    {
        case 1: p.addTriangle(c.x - along, c.y, c.x + along, c.y - across, c.x + along, c.y + across); break;
        case 2: p.addTriangle(c.x + along, c.y, c.x - along, c.y - across, c.x - along, c.y + across); break;
        case 3: p.addTriangle(c.x, c.y - along, c.x - across, c.y + along, c.x + across, c.y + along); break;
        default: p.addTriangle(c.x, c.y + along, c.x - across, c.y - along, c.x + across, c.y - along); break;
    }
    return p;
}

void triangleLed(juce::Graphics& g, juce::Point<float> c, int shape, bool lit, juce::Colour colour)
{
    const auto tri = triangleLedPath(c, shape);
    // The unlit triangle is a flat grey that ignores colour, and returning here also leaves out
    // the glow.
    if (!lit)
    {
        g.setColour(Colour(0xff5c5c5d));
        g.fillPath(tri);
        return;
    }
    g.setGradientFill(
        juce::ColourGradient(colour.withAlpha(0.55f), c.x, c.y, colour.withAlpha(0.0f), c.x + 5.94216f, c.y, true));
    g.fillEllipse(circle(c, 5.94216f));
    g.setGradientFill(
        juce::ColourGradient(colour.brighter(0.35f), c.x, c.y, colour, c.x + 2.26368f, c.y + 2.26368f, true));
    g.fillPath(tri);
}

// With the baseline at y = 0, most of the outline has negative y; callers move it into place.
// Blank text gives an empty path, which they test for before using its bounds.
juce::Path textPath(const juce::String& text, float height, float horizontalScale)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(panelFont(height, horizontalScale), text, 0.0f, 0.0f);
    juce::Path p;
    glyphs.createPath(p);
    return p;
}

void scaleLabel(juce::Graphics& g, const juce::String& text, juce::Point<float> c, float angleDeg, float distance,
                float height, juce::Colour colour)
{
    auto p = textPath(text, height);
    if (p.isEmpty())
        return;
    const auto at = polar(c, juce::degreesToRadians(angleDeg), distance);
    const auto b = p.getBounds();
    // Horizontally the visible outline is centred, not the advance width, so side bearings do not
    // shift a label. Vertically the baseline is placed from the nominal height, so a glyph's own
    // shape does not move it up or down.
    p.applyTransform(juce::AffineTransform::translation(at.x - b.getCentreX(), at.y + height / 2.0f));
    g.setColour(colour);
    g.fillPath(p);
}

// The id picks the scale: four have their own layouts and return early, and every other id gets 0
// to 10. Distances are multiples of r or of base, about 13.8 for r = 10, while the text height is
// fixed.
void knobScale(juce::Graphics& g, int id, juce::Point<float> c, float r)
{
    constexpr float h = 2.5749362f;
    const float base = 1.3785714f * r;
    // These ids are printed in dark ink, the others in near-white.
    const bool onLight = id == 120 || id == 121 || id == 126 || id == 129 || id == 131;
    const Colour ink(onLight ? 0xff1d1f25u : 0xffe9e8e6u);
    auto label = [&](const juce::String& t, float deg, float dist) { scaleLabel(g, t, c, deg, dist, h, ink); };

    if (id == 113)
    {
        g.setColour(Colour(0xffb5222f));
        for (int i = 0; i < 4; ++i)
        {
            juce::Path seg;
            // Four sectors of 61 degrees span -122 to +122. Trimming 1.6 degrees from both ends
            // leaves gaps of 3.2 between neighbours; the first sector runs from -120.4 to -62.6.
            const float a0 = juce::degreesToRadians(61.0f * (float) i - 122.0f + 1.6f);
            const float a1 = juce::degreesToRadians(61.0f * (float) (i + 1) - 122.0f - 1.6f);
            seg.addCentredArc(c.x, c.y, 1.64f * r, 1.64f * r, 0.0f, a0, a1, true);
            // The inner arc runs backwards and continues the same subpath, so closing it yields a
            // ring segment instead of two separate arcs.
            seg.addCentredArc(c.x, c.y, 1.09f * r, 1.09f * r, 0.0f, a1, a0, false);
            seg.closeSubPath();
            g.fillPath(seg);
        }
        for (int j = 0; j < 4; ++j)
            label(juce::String(j + 1), 61.0f * (float) j - 91.5f, 1.37f * r);
        label("0", -128.0f, 1.4f * r);
        label("10", 128.0f, 1.4f * r);
        return;
    }
    if (id == 126)
    {
        const char* texts[] = { "-10", "-5", "0", "5", "10" };
        // The spacing is uneven: the 5s sit at 78 degrees, beyond the halfway 67.5, so the angles
        // are listed instead of computed.
        const float angles[] = { -135.0f, -78.0f, 0.0f, 78.0f, 135.0f };
        for (int i = 0; i < 5; ++i)
            label(texts[i], angles[i], i == 2 ? base : 1.06f * base);
        return;
    }
    if (id == 162)
    {
        const char* texts[] = { "200", "250", "400", "600", "1K", "2K", "4K", "6K", "8K" };
        // Nine labels at 33.75 degrees fill the 270 degree sweep, with 1K at the top. The distance
        // varies by label: the three-digit ones on the left are set furthest out.
        for (int i = 0; i < 9; ++i)
            label(texts[i], 33.75f * (float) i - 135.0f, i <= 3 ? 1.18f * base : (i == 4 ? base : 1.1f * base));
        return;
    }
    if (id == 163 || id == 164 || id == 165)
    {
        const char* texts[] = { "-15", "-10", "-5", "0", "5", "10", "15" };
        for (int i = 0; i < 7; ++i)
            label(texts[i], 45.0f * (float) i - 135.0f, i == 3 ? base : 1.08f * base);
        return;
    }
    // Eleven numbers at 27 degrees cover the same sweep as knobPointerAngle, so a pointer at value
    // 0.5 points at the 5.
    for (int i = 0; i <= 10; ++i)
        label(juce::String(i), 27.0f * (float) i - 135.0f, base);
}

// The glyph outline is stretched separately in width and height until it fills the box exactly, so
// proportions follow the box and fontHeight does not set the final size.
void textInBox(juce::Graphics& g, const juce::String& text, float fontHeight, juce::Rectangle<float> box,
               juce::Colour colour)
{
    auto p = textPath(text, fontHeight);
    if (p.isEmpty())
        return;
    const auto b = p.getBounds();
    // Both sizes are divisors below, so an outline with no width or height is dropped.
    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;
    // The order matters: the outline moves to the origin first, so that scaling leaves its corner
    // there, and only then goes to the box.
    p.applyTransform(juce::AffineTransform::translation(-b.getX(), -b.getY())
                         .scaled(box.getWidth() / b.getWidth(), box.getHeight() / b.getHeight())
                         .translated(box.getX(), box.getY()));
    g.setColour(colour);
    g.fillPath(p);
}

void sourcePolyline(juce::Graphics& g, const juce::Array<juce::Point<float>>& pts, juce::Colour colour,
                    float sourceThickness)
{
    if (pts.size() < 2)
        return;
    // Points and thickness are both converted to design units; converting the points alone would
    // leave the line too thin or too thick for its shape.
    juce::Path p;
    p.startNewSubPath(faithful::designX(pts[0].x), faithful::designY(pts[0].y));
    for (int i = 1; i < pts.size(); ++i)
        p.lineTo(faithful::designX(pts[i].x), faithful::designY(pts[i].y));
    g.setColour(colour);
    g.strokePath(p, juce::PathStrokeType(sourceThickness * faithful::sourceToDesignScale));
}

// The tip is centred over the base, and lies above or below it depending on tipY.
void addTriangleMark(juce::Path& outline, float x1, float x2, float baseY, float tipY, float strokeWidth)
{
    juce::Path tri;
    tri.addTriangle(x1, baseY, x2, baseY, (x1 + x2) / 2.0f, tipY);
    if (strokeWidth > 0.0f)
    {
        juce::Path stroked;
        juce::PathStrokeType(strokeWidth).createStrokedPath(stroked, tri);
        // With a stroke width only the stroked border is added, not the interior, so filling
        // outline later gives a hollow mark.
        outline.addPath(stroked);
    }
    else
        outline.addPath(tri);
}
} // namespace tavreldaw::nord::panelpaint
