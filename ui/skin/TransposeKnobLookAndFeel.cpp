/*
 * Paints the transpose knob in one of two looks, chosen by isDesktopShell at each paint. The flat
 * look draws a thin ring, a cap and the signed count, then returns. The other look paints back to
 * front, from the track through the LED dots and the cap to the pointer, and ends with
 * drawTransposeReadout over the middle. Both looks start from the same inset bounds and round the
 * slider value to a whole number; the class keeps no state between paints.
 */
#include "ui/skin/TransposeKnobLookAndFeel.h"
#include "ui/skin/detail/SkinDraw.h"

#include <cmath>

using namespace juce;
using namespace tavrelskin;

namespace
{
// Only the plus sign has to be added, because String writes the minus itself: 3 gives +3, 0 gives
// 0 and -2 gives -2.
String signedCount (int n) { return n > 0 ? "+" + String (n) : String (n); }

// Takes a radius, with angles in radians running clockwise from 12 o'clock, as JUCE paths measure
// them.
void arc (Graphics& g, float cx, float cy, float r, float from, float to, PathStrokeType stroke)
{
    Path p;
    p.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
    g.strokePath (p, stroke);
}

// Takes the diameter, whereas arc takes a radius, so a disc of radius D needs 2 * D here.
void circle (Graphics& g, float cx, float cy, float d) { g.fillEllipse (cx - d / 2.0f, cy - d / 2.0f, d, d); }
} // namespace

void TransposeKnobLookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int height,
                                                 float p, float start, float end, Slider& slider)
{
    const float xi = (float) x + 1.5f, yi = (float) y + 1.5f;
    // Clamped at zero so that a slider narrower than 3 px cannot produce a negative size and
    // radius.
    const float w = (float) jmax (width - 3, 0), h = (float) jmax (height - 3, 0);
    const float r = jmin (w, h) / 2.0f;
    const float cx = xi + w / 2.0f, cy = yi + h / 2.0f;
    const float a = start + (end - start) * p;
    const int n = roundToInt (slider.getValue());

    if (isDesktopShell (&slider))
    {
        if (w <= 0.0f || h <= 0.0f)
            return;
        const float alpha = slider.isEnabled() ? 1.0f : 0.38f;
        // The accent follows the rounded count, so a value of 0.4 still shows as zero: the light
        // colour and no value arc.
        const Colour accent = (n != 0 ? argb (0xffff5a6e) : argb (0xfff4f1ed)).withAlpha (alpha);
        // The slider itself gives the angle of value 0, which keeps it right for a skewed or
        // lopsided range.
        const float a0 = start + (end - start) * (float) slider.valueToProportionOfLength (0.0);
        if (r >= 6.0f)
        {
            const float R = 0.92f * r;
            g.setColour (argb (0xff4b515c).withAlpha (alpha));
            arc (g, cx, cy, R, start, end, roundStroke (1.6f));
            if (n != 0)
            {
                g.setColour (accent);
                // For negative values a comes before a0, so jmin and jmax keep the arc running
                // forwards.
                arc (g, cx, cy, R, jmin (a, a0), jmax (a, a0), roundStroke (1.6f));
            }
            g.setColour (argb (0xffd5d9df).withAlpha (alpha));
            g.fillEllipse (cx + R * std::sin (a0) - 1.0f, cy - R * std::cos (a0) - 1.0f, 2.0f, 2.0f);
        }
        // E is a diameter. The cap's radius of 0.77 * r leaves a gap to the ring: a 60 px square
        // slider has r = 28.5, a 43.9 px cap and a ring of radius 26.2.
        const float E = 1.54f * r;
        const Rectangle<float> cap (xi + (w - E) / 2.0f, yi + (h - E) / 2.0f, E, E);
        g.setColour (slider.isMouseOverOrDragging() ? argb (0xff3c444f) : argb (0xff303741));
        g.fillEllipse (cap);
        if (slider.hasKeyboardFocus (false))
        {
            g.setColour (argb (0xffff5a6e).withAlpha (alpha));
            g.drawEllipse (half (cap), 1.0f);
        }
        g.setColour (accent);
        g.setFont (skinFont (jlimit (12.0f, 26.0f, 0.64f * r), true));
        g.drawFittedText (signedCount (n),
                          Rectangle<float> (cap.getX() + 2.0f, cap.getY() + 2.0f, jmax (E - 4.0f, 0.0f), jmax (E - 4.0f, 0.0f)).toNearestInt(),
                          Justification::centred, 1, 0.85f);
        return;
    }

    const Rectangle<float> inner (xi, yi, w, h);
    if (r < 6.0f)
    {
        drawTransposeReadout (g, inner, slider, r);
        return;
    }
    const bool big = r >= 22.0f;
    // The ring has dots for -12 to 12 only, so a count of 15 lights the same dots as 12.
    const int B = jlimit (-12, 12, n);
    const float R = (big ? 0.88f : 0.84f) * r;
    g.setColour (argb (0xff0e1014));
    arc (g, cx, cy, R, start, end, roundStroke (big ? 5.5f : 4.2f));
    g.setColour (Colours::white.withAlpha (0.04f));
    arc (g, cx, cy, R, start, end, roundStroke (big ? 6.5f : 5.0f));

    for (int i = -12; i <= 12; ++i)
    {
        // The dots split the sweep evenly, so they agree with the pointer angle a when the slider
        // runs linearly from -12 to 12.
        const auto c = onCircle (cx, cy, R, start + (end - start) * (float) (i + 12) / 24.0f);
        // H is a diameter: largest at 0, medium at 6 and 12 on either side, small elsewhere. The
        // remainder test also holds for negative i, as -6 % 6 is 0.
        const float H = i == 0 ? (big ? 4.8f : 3.8f) : (i % 6 == 0 ? (big ? 4.0f : 3.2f) : (big ? 3.2f : 2.5f));
        // Lights the run between 0 and B with both ends: B = -3 lights -3 to 0, B = 0 the centre
        // dot alone.
        const bool lit = (B == 0 && i == 0) || (i >= jmin (0, B) && i <= jmax (0, B));
        if (lit)
        {
            const Colour col = i == 0 ? argb (0xffffb648) : i > 0 ? argb (0xffffcf40) : argb (0xffff8c00);
            g.setColour (col.withAlpha (0.36f));
            circle (g, c.x, c.y, 1.8f * H);
            g.setColour (col);
            circle (g, c.x, c.y, H);
            g.setColour (Colours::white.withAlpha (0.8f));
            circle (g, c.x, c.y, 0.44f * H);
        }
        else
        {
            g.setColour (argb (0xff14161c));
            circle (g, c.x, c.y, H);
            g.setColour (Colours::white.withAlpha (0.05f));
            g.drawEllipse (c.x - H / 2.0f, c.y - H / 2.0f, H, H, 0.5f);
        }
    }

    const float D = (big ? 0.68f : 0.74f) * r;
    g.setColour (Colours::black.withAlpha (0.5f));
    g.fillEllipse (cx - 1.04f * D, cy - 1.04f * D + 2.0f, 2.08f * D, 2.08f * D);
    g.setGradientFill (ColourGradient (argb (0xff474c57), cx - 0.45f * D, cy - 0.75f * D,
                                       argb (0xff13161b), cx + 0.42f * D, cy + 0.85f * D, true));
    circle (g, cx, cy, 2.0f * D);
    g.setColour (Colours::black.withAlpha (0.85f));
    g.drawEllipse (cx - D, cy - D, 2.0f * D, 2.0f * D, 1.4f);
    g.setColour (Colours::white.withAlpha (0.18f));
    arc (g, cx, cy, D - 1.2f, -2.3f, -0.6f, PathStrokeType (1.7f, PathStrokeType::mitered, PathStrokeType::butt));

    // The pointer is stroked twice, and the wider black line leaves a dark edge around the white
    // one.
    const auto p1 = onCircle (cx, cy, (big ? 0.62f : 0.3f) * D, a), p2 = onCircle (cx, cy, 0.94f * D, a);
    g.setColour (Colours::black.withAlpha (0.75f));
    strokeLine (g, p1.x, p1.y, p2.x, p2.y, big ? 4.6f : 4.0f);
    g.setColour (Colours::white.withAlpha (0.95f));
    strokeLine (g, p1.x, p1.y, p2.x, p2.y, big ? 2.6f : 2.4f);

    // Comes last because the display has to lie on top of the cap.
    drawTransposeReadout (g, inner, slider, r);
}

void drawTransposeReadout (Graphics& g, Rectangle<float> area, Slider& slider, float r)
{
    const int n = jlimit (-12, 12, roundToInt (slider.getValue()));
    const float bw = jmin (1.3f * r, 0.62f * area.getWidth());
    const float bh = jmin (0.72f * r, 0.42f * area.getHeight());
    // In a square area the height decides: 0.72 * r reaches 9 at r = 12.5, and smaller knobs show
    // no display.
    if (bw < 12.0f || bh < 9.0f)
        return;
    const float c = jmin (0.28f * bh, 4.0f);
    const float bx = area.getCentreX() - bw / 2.0f, by = area.getCentreY() - bh / 2.0f;

    g.setColour (Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (rectF (bx - 1.4f, by - 1.4f, bw + 2.8f, bh + 2.8f), c + 1.0f);
    g.setColour (argb (0xff0a0906));
    g.fillRoundedRectangle (bx, by, bw, bh, c);
    g.setColour (Colours::black.withAlpha (0.9f));
    g.drawRoundedRectangle (bx, by, bw, bh, c, 1.0f);
    g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.1f), bx, by, Colours::white.withAlpha (0.0f), bx, by + bh / 2.0f, false));
    g.fillRoundedRectangle (rectF (bx, by, bw, 0.55f * bh), c);

    const float fs = jlimit (9.0f, 26.0f, 0.74f * bh);
    float digitWidth = bw;
    if (r >= 22.0f && bw > 40.0f)
    {
        g.setColour (argb (0xffffb648).withAlpha (0.55f));
        g.setFont (skinFont (jmax (0.42f * fs, 7.0f), true, 0.14f));
        g.drawText ("st", Rectangle<float> (bx + bw - 0.3f * bw - 2.0f, by + 0.5f, 0.3f * bw, bh), Justification::centredLeft, false);
        // The unit takes 30 % of the box, so a 50 px box centres the digits in the left 35 px.
        digitWidth = bw - 0.3f * bw;
    }
    const Colour col = n == 0 ? argb (0xffffe066) : n < 0 ? argb (0xffff9e40) : argb (0xffffcf40);
    g.setFont (skinFont (fs, true));
    // A faint copy 0.6 px lower goes under the digits as a glow.
    g.setColour (col.withAlpha (0.32f));
    g.drawText (signedCount (n), Rectangle<float> (bx, by + 0.6f, digitWidth, bh), Justification::centred, false);
    g.setColour (col);
    g.drawText (signedCount (n), Rectangle<float> (bx, by, digitWidth, bh), Justification::centred, false);
}
