/*
 * Control faces are built by stacking fills from back to front: where there is a shadow it comes
 * first, then the body, gradients, highlights and outlines. The painters share nothing but the
 * Graphics they are given, and they leave its colour or gradient changed on return. paintKnobScale
 * turns a control id into label texts and angles and hands each label to paintScaleLabel, which
 * places text outlines with onAngle; paintDialBody takes its grip lines from the same helper. A
 * knob's scale has to be painted before its body, because the body overlaps the inner edge of the
 * ring scale.
 */
#include "nord/ui/canvas/RestingFaces.h"

#include "nord/ui/canvas/StaticPanelArt.h"

#include <cmath>

namespace tavreldaw::nord::restingfaces
{
namespace restingfaces_detail
{
const juce::Colour black = juce::Colours::black;

void fillRounded(juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.fillRoundedRectangle(r, corner);
}

void fillVertical(juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::uint32 top, juce::uint32 bottom)
{
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(top), 0.0f, r.getY(), juce::Colour(bottom), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle(r, corner);
}

// Angles run clockwise from 12 o'clock, and y grows downwards, hence the minus before the cosine.
// With c at (100, 100), 90 degrees and distance 10 give (110, 100), and 0 degrees gives (100, 90).
juce::Point<float> onAngle(juce::Point<float> c, float degrees, float distance)
{
    const float a = juce::degreesToRadians(degrees);
    return { c.x + distance * std::sin(a), c.y - distance * std::cos(a) };
}

struct CapColours
{
    juce::uint32 rim, bodyTop, bodyBottom, faceTop, faceBottom;
};

// The pressed flag changes the Light, Dark and Framed colours, while lit changes only Red; a
// pressed Red cap differs just in the geometry and shadow set by paintKeyCap.
CapColours capColours(CapStyle style, bool pressed, bool lit)
{
    switch (style)
    {
        case CapStyle::Red:
            return lit ? CapColours { 0xFF1C0403, 0xFFC2463F, 0xFF97302A, 0xFFEA6C63, 0xFFCC4D46 }
                       : CapColours { 0xFF1C0403, 0xFFA23932, 0xFF78241D, 0xFFC5534C, 0xFFAB413B };
        case CapStyle::Light:
            return pressed ? CapColours { 0xFF0D0D0E, 0xFF85817E, 0xFF787471, 0xFF908C89, 0xFF85817E }
                           : CapColours { 0xFF0D0D0E, 0xFF99958F, 0xFF8B8784, 0xFFA5A19E, 0xFF95918E };
        case CapStyle::Dark:
        case CapStyle::Framed: break;
    }
    return pressed ? CapColours { 0xFF040404, 0xFF20211D, 0xFF1A1B18, 0xFF242521, 0xFF1E1F1B }
                   : CapColours { 0xFF040404, 0xFF2C2D28, 0xFF22231F, 0xFF30312C, 0xFF272823 };
}
} // namespace restingfaces_detail

using namespace restingfaces_detail;

void paintKeyCap(juce::Graphics& g, juce::Rectangle<float> r, CapStyle style, bool pressed, bool lit)
{
    if (style == CapStyle::Framed)
    {
        // The surround grows outwards from r by 1.7685 at each side and 1.48554 above and below,
        // so it draws outside the bounds passed in. It comes first so that the cap covers its
        // middle.
        const juce::Rectangle<float> frame(r.getX() - 1.7685f, r.getY() - 1.48554f, r.getWidth() + 3.537f,
                                           r.getHeight() + 2.97108f);
        g.setColour(juce::Colour(0xFF871F2A));
        fillRounded(g, frame, 1.6f);
        g.setColour(juce::Colour(0x40000000));
        g.drawRoundedRectangle(frame.reduced(0.3f), 1.6f, 0.6f);
    }
    const bool light = style == CapStyle::Light;
    const auto colours = capColours(style, pressed, lit);

    g.setColour(black.withAlpha(0.45f));
    fillRounded(g, { r.getX(), r.getY() + 0.8f, r.getWidth() + 0.8f, r.getHeight() + 0.8f }, 2.2f);
    g.setColour(juce::Colour(colours.rim));
    fillRounded(g, r, 1.8f);

    // The larger k leaves more of the rim showing under the body. A dark cap 20 high gets a body
    // 20 - 1.0611 - 0.8 = 18.1389 high, starting 0.4 down, so 1.4611 of rim remains below it; the
    // clamps keep a tiny cap from getting a negative size.
    const float k = light ? 0.77814f : 1.0611f;
    const juce::Rectangle<float> body(r.getX() + 0.5f, r.getY() + 0.4f, std::max(r.getWidth() - 1.0f, 0.0f),
                                      std::max(std::max(r.getHeight() - k, 0.0f) - 0.8f, 0.0f));
    fillVertical(g, body, 1.5f, colours.bodyTop, colours.bodyBottom);

    if (style != CapStyle::Red)
    {
        g.setColour(light ? juce::Colours::white.withAlpha(0.22f) : juce::Colour(pressed ? 0x12FFFFFFu : 0x2CFFFFFFu));
        g.drawLine(body.getX() + 1.6f, body.getY() + 0.5f, body.getRight() - 1.6f, body.getY() + 0.5f, 0.7f);
    }

    // Insets are fractions of the body and depend on its shape; a square body counts as not tall.
    // A body 10 wide and 20 high has insets of 1.6 and 2.4, giving a face of 6.8 by 15.2 whose
    // corner of 3.4 makes the short ends round.
    const bool tall = body.getHeight() > body.getWidth();
    const float insetY = (tall ? 0.12f : 0.15f) * body.getHeight();
    const float insetX = (tall ? 0.16f : 0.12f) * body.getWidth();
    juce::Rectangle<float> face(body.getX() + insetX, body.getY() + insetY,
                                std::max(body.getWidth() - 2.0f * insetX, 0.0f),
                                std::max(body.getHeight() - 2.0f * insetY, 0.0f));
    if (pressed)
        face = face.translated(0.0f, 0.5f);
    const float corner = 0.5f * std::min(face.getWidth(), face.getHeight());
    const float shadowDrop = light ? (pressed ? 0.3f : 0.8f) : (pressed ? 0.4f : 0.9f);
    const float shadowAlpha = light ? (pressed ? 0.12f : 0.26f) : (pressed ? 0.3f : 0.55f);
    g.setColour(black.withAlpha(shadowAlpha));
    fillRounded(g, face.translated(0.0f, shadowDrop), corner);
    fillVertical(g, face, corner, colours.faceTop, colours.faceBottom);

    if (light)
    {
        g.setColour(juce::Colours::white.withAlpha(pressed ? 0.08f : 0.22f));
        g.drawLine(face.getX() + corner, face.getY() + 0.55f, face.getRight() - corner, face.getY() + 0.55f, 0.7f);
    }
}

void paintKnobBody(juce::Graphics& g, juce::Point<float> c, float r)
{
    g.setColour(black.withAlpha(0.42f));
    g.fillEllipse(c.x - 1.06f * r + 0.7f, c.y - r + 2.2f, 2.12f * r, 2.12f * r);

    const juce::Point<float> s(c.x + 0.05f * r, c.y + 0.08f * r);
    const float skirt = 1.07f * r;
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF2B2A28), s.x, s.y - skirt, juce::Colour(0xFF080808), s.x,
                                           s.y + skirt, false));
    g.fillEllipse(s.x - skirt, s.y - skirt, 2.0f * skirt, 2.0f * skirt);

    const float capR = 0.96f * r;
    // The cap sits 0.05 r above the centre and the skirt 0.08 r below it, so the cap hides the
    // skirt at the very top while 0.24 r of skirt shows at the bottom: 1.15 r against 0.91 r.
    const juce::Point<float> cap(c.x, c.y - 0.05f * r);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF4A4643), c.x - 0.2f * capR, cap.y - 0.8f * capR,
                                           juce::Colour(0xFF393532), c.x + 0.3f * capR, cap.y + 0.8f * capR, true));
    g.fillEllipse(cap.x - capR, cap.y - capR, 2.0f * capR, 2.0f * capR);
    g.setColour(juce::Colour(0x20FFFFFF));
    g.drawEllipse(juce::Rectangle<float>(cap.x - capR, cap.y - capR, 2.0f * capR, 2.0f * capR).reduced(0.4f), 0.6f);
}

void paintScaleLabel(juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float angleDegrees,
                     float distance, float height, juce::Colour colour)
{
    auto path = staticart::textOutlinePath(text, height, 1.0f, nullptr);
    if (path.isEmpty())
        return;
    const auto at = onAngle(centre, angleDegrees, distance);
    const auto b = path.getBounds();
    // Outlines are built on a baseline at y 0: centre horizontally, baseline half a height below.
    path.applyTransform(juce::AffineTransform::translation(at.x - b.getCentreX(), at.y + 0.5f * height));
    g.setColour(colour);
    g.fillPath(path);
}

void paintKnobScale(juce::Graphics& g, int id, juce::Point<float> c, float r)
{
    const bool onLight = id == 120 || id == 121 || id == 126 || id == 129 || id == 131;
    const juce::Colour ink(onLight ? 0xFF1D1F25u : 0xFFE9E8E6u);
    const float h = 2.5749362f;
    const float base = 1.3785714f * r;

    if (id == 113) // ARP RANGE: four printed ring segments
    {
        g.setColour(juce::Colour(0xFFB5222F));
        for (int i = 0; i < 4; ++i)
        {
            // Each segment covers 61 degrees less 1.6 at either end: the first runs from -120.4 to
            // -62.6, leaving 3.2 degree gaps. The last argument of addPieSegment is the hole's
            // share of the outer radius, so the ring spans 1.09 r to 1.64 r.
            const float from = juce::degreesToRadians(61.0f * (float) i - 122.0f + 1.6f);
            const float to = juce::degreesToRadians(61.0f * (float) (i + 1) - 122.0f - 1.6f);
            juce::Path seg;
            seg.addPieSegment(c.x - 1.64f * r, c.y - 1.64f * r, 3.28f * r, 3.28f * r, from, to, 1.09f / 1.64f);
            g.fillPath(seg);
        }
        // The offset -91.5 is the middle of the first segment, -122 + 30.5, so each number lands
        // on its own red segment and must be drawn after it.
        for (int j = 0; j < 4; ++j)
            paintScaleLabel(g, juce::String(j + 1), c, 61.0f * (float) j - 91.5f, 1.37f * r, h, ink);
        paintScaleLabel(g, "0", c, -128.0f, 1.4f * r, h, ink);
        paintScaleLabel(g, "10", c, 128.0f, 1.4f * r, h, ink);
        return;
    }
    if (id == 126)
    {
        const char* const t[] = { "-10", "-5", "0", "5", "10" };
        // The steps are uneven, 57 degrees at the ends and 78 around zero, so the angles are
        // listed instead of computed. Labels are centred on their points, so the ones off the top
        // are moved out by 1.06 to keep their width clear of the knob.
        const float a[] = { -135.0f, -78.0f, 0.0f, 78.0f, 135.0f };
        for (int i = 0; i < 5; ++i)
            paintScaleLabel(g, t[i], c, a[i], (i == 2 ? 1.0f : 1.06f) * base, h, ink);
        return;
    }
    if (id == 162)
    {
        const char* const t[] = { "200", "250", "400", "600", "1K", "2K", "4K", "6K", "8K" };
        for (int i = 0; i < 9; ++i)
            paintScaleLabel(g, t[i], c, 33.75f * (float) i - 135.0f, (i <= 3 ? 1.18f : (i == 4 ? 1.0f : 1.1f)) * base,
                            h, ink);
        return;
    }
    if (id >= 163 && id <= 165)
    {
        const char* const t[] = { "-15", "-10", "-5", "0", "5", "10", "15" };
        for (int i = 0; i < 7; ++i)
            paintScaleLabel(g, t[i], c, 45.0f * (float) i - 135.0f, (i == 3 ? 1.0f : 1.08f) * base, h, ink);
        return;
    }
    for (int i = 0; i <= 10; ++i)
        paintScaleLabel(g, juce::String(i), c, 27.0f * (float) i - 135.0f, base, h, ink);
}

void paintDialBody(juce::Graphics& g, juce::Point<float> c, float r, bool encoder)
{
    if (encoder)
    {
        // The discs shrink from 1.17 r to 1.08 r to r, so what stays visible is a light ring 0.09
        // r wide and a dark gap 0.08 r wide around the face.
        g.setColour(black.withAlpha(0.35f));
        g.fillEllipse(c.x - 1.2f * r + 0.5f, c.y - 1.2f * r + 1.4f, 2.4f * r, 2.4f * r);
        g.setColour(juce::Colour(0xFFAAB5C4));
        g.fillEllipse(c.x - 1.17f * r, c.y - 1.17f * r, 2.34f * r, 2.34f * r);
        g.setColour(juce::Colour(0xFF111113));
        g.fillEllipse(c.x - 1.08f * r, c.y - 1.08f * r, 2.16f * r, 2.16f * r);
    }
    else
    {
        g.setColour(black.withAlpha(0.45f));
        g.fillEllipse(c.x - r + 0.5f, c.y - r + 2.0f, 2.0f * r, 2.0f * r);
    }
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF4B4744), c.x - 0.45f * r, c.y - 0.6f * r,
                                           juce::Colour(0xFF24221F), c.x + 0.6f * r, c.y + 0.7f * r, true));
    g.fillEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    g.setColour(juce::Colour(0x30000000));
    for (int i = 0; i < 20; ++i)
    {
        const auto a = onAngle(c, 18.0f * (float) i, 0.8f * r);
        const auto b = onAngle(c, 18.0f * (float) i, 0.99f * r);
        g.drawLine(a.x, a.y, b.x, b.y, 0.7f);
    }
    g.setColour(juce::Colour(0x38FFFFFF));
    g.drawEllipse(juce::Rectangle<float>(c.x - r, c.y - r, 2.0f * r, 2.0f * r).reduced(0.6f), 0.8f);
}

void paintTitlePlate(juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.setColour(black.withAlpha(0.3f));
    // The halo is 0.6 wider at each side but starts 0.6 lower, so it shows 1.8 below the plate and
    // nothing above it.
    fillRounded(g, { r.getX() - 0.6f, r.getY() + 0.6f, r.getWidth() + 1.2f, r.getHeight() + 1.2f }, corner + 0.8f);
    fillVertical(g, r, corner, 0xFF404A56, 0xFF323B46);
}

void paintLightPlate(juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    fillVertical(g, r, corner, 0xFFC3CCD9, 0xFFAEB8C6);
    g.setColour(juce::Colour(0x30000000));
    g.drawRoundedRectangle(r.reduced(0.3f), corner, 0.6f);
}

void paintDrawbarHandle(juce::Graphics& g, juce::Rectangle<float> r, bool white)
{
    const float corner = 1.98072f;
    g.setColour(black.withAlpha(0.45f));
    fillRounded(g, { r.getX() - 1.4f, r.getY() + 1.3f, r.getWidth() + 1.0f, r.getHeight() + 1.0f }, corner);
    juce::Path cap;
    cap.addRoundedRectangle(r, corner);
    g.setGradientFill(juce::ColourGradient(juce::Colour(white ? 0xFFEEEBE6u : 0xFF363531u), 0.0f, r.getY(),
                                           juce::Colour(white ? 0xFFDFDCD6u : 0xFF262522u), 0.0f, r.getBottom(),
                                           false));
    g.fillPath(cap);
    {
        // The facet has square corners, so it is clipped to the rounded cap. The clip ends with
        // this block, because the outline stroked later needs the half of its width that lies
        // outside the cap.
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(cap);
        const float m = r.getY() + 0.66f * r.getHeight();
        juce::Path facet;
        facet.startNewSubPath(r.getX(), m);
        facet.lineTo(r.getX() + 0.55f * r.getWidth(), m);
        // The ridge is level over 55 percent of the width, then climbs to the right edge. For r 30
        // high at y 0, m is 19.8 and the right end is at about 16.12.
        facet.lineTo(r.getRight(), m - 3.67848f);
        facet.lineTo(r.getRight(), r.getBottom());
        facet.lineTo(r.getX(), r.getBottom());
        facet.closeSubPath();
        g.setColour(juce::Colour(white ? 0x38000000u : 0x55000000u));
        // The same facet drawn 1.27332 higher leaves a dark line above the ridge once the real
        // facet covers the rest.
        g.fillPath(facet, juce::AffineTransform::translation(0.0f, -1.27332f));
        g.setGradientFill(juce::ColourGradient(juce::Colour(white ? 0xFFF6F4F0u : 0xFF403F3Bu), 0.0f, m - 3.67848f,
                                               juce::Colour(white ? 0xFFD6D3CDu : 0xFF181715u), 0.0f, r.getBottom(),
                                               false));
        g.fillPath(facet);
    }
    g.setColour(juce::Colour(white ? 0x80FFFFFFu : 0x30FFFFFFu));
    g.drawLine(r.getX() + corner, r.getY() + 0.7f, r.getRight() - corner, r.getY() + 0.7f, 0.9f);
    g.setColour(juce::Colour(white ? 0x55000000u : 0x90000000u));
    g.strokePath(cap, juce::PathStrokeType(0.7f));
}
} // namespace tavreldaw::nord::restingfaces
