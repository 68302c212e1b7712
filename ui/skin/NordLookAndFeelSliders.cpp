// Linear faders, rotary knobs and the master fader's value box of the dark skin.
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelLiveSkin.h"
#include "ui/skin/detail/SkinDraw.h"

#include <cmath>

using namespace juce;
using namespace tavrelskin;

namespace
{
// Both comparisons are strict, so a range that merely touches zero is treated as one-sided: -12 to
// 12 passes, while 0 to 10 and -60 to 0 do not.
bool spansZero (const Slider& s) { return s.getMinimum() < 0.0 && s.getMaximum() > 0.0; }

// Maps the value 0 to a pixel along the track through the slider's own value mapping, so a skewed
// range still gets its mark where the cap would sit. Screen y grows downwards, hence the flip for
// vertical tracks: with an unskewed -60 to 12 range, p is 0.833, and a track starting at 10 with
// length 120 gives y = 30. Callers check spansZero first, which keeps p inside the track.
float zeroPosition (Slider& s, float start, float length, bool vertical)
{
    const double p = s.valueToProportionOfLength (0.0);
    return vertical ? start + length * (float) (1.0 - p) : start + length * (float) p;
}

// Angles are in radians, clockwise from twelve o'clock, as JUCE defines them for centred arcs. The
// final true starts a new sub-path, so no line is drawn from the path's origin to the arc.
void strokeArc (Graphics& g, float cx, float cy, float radius, float from, float to, float width)
{
    Path p;
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (p, roundStroke (width));
}

// Both ends share one angle, so the line points straight at the centre. r1 and r2 are distances
// from that centre, which lets the same helper draw the zero tick and the knob pointer.
void radialLine (Graphics& g, float cx, float cy, float angle, float r1, float r2, float width)
{
    const auto a = onCircle (cx, cy, r1, angle), b = onCircle (cx, cy, r2, angle);
    strokeLine (g, a.x, a.y, b.x, b.y, width);
}
} // namespace

// Returns a size at the origin, not a position. The scaled size is first raised to at least 30 by
// 24, then capped by the slider, so the slider's limit wins: at scale 1, a non-master slider 60
// wide and 300 high gives 58 by 48. The drawing methods below work out their own cap sizes, so a
// change here does not alter them.
Rectangle<float> NordLookAndFeel::faderCapBounds (const Slider& slider)
{
    const float u = TavrelLiveSkin::scaleOf (slider);
    // The master is recognised by its skin style here, whereas the drawing methods compare the
    // component ID.
    const bool master = TavrelLiveSkin::styleOf (slider) == "masterFader";
    const float w = jmin ((float) slider.getWidth() - 2.0f, jmax ((master ? 100.0f : 92.0f) * u, 30.0f));
    const float h = jmin ((float) slider.getHeight() / 2.0f, jmax ((master ? 56.0f : 48.0f) * u, 24.0f));
    return { 0.0f, 0.0f, w, h };
}

// The order of the tests matters: desktop faders are taken first, then vertical sliders whatever
// their ID, then the horizontal master. What remains, such as bars, multi-value styles and other
// horizontal sliders, goes to the stock drawing, the one path that uses minPos and maxPos.
void NordLookAndFeel::drawLinearSlider (Graphics& g, int x, int y, int width, int height, float pos,
                                        float minPos, float maxPos, Slider::SliderStyle style, Slider& slider)
{
    const auto id = slider.getComponentID();
    const bool linearH = style == Slider::LinearHorizontal, linearV = style == Slider::LinearVertical;
    if ((id == "masterFader" || id == "channelFader") && (linearH || linearV) && isDesktopShellComponent (&slider))
    {
        drawDesktopFader (g, x, y, width, height, pos, slider, linearH);
        return;
    }
    if (linearV)
    {
        drawVerticalFader (g, x, y, width, height, pos, slider);
        return;
    }
    if (linearH && id == "masterFader")
    {
        drawHorizontalMasterFader (g, x, y, width, height, pos, slider);
        return;
    }
    LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, pos, minPos, maxPos, style, slider);
}

void NordLookAndFeel::drawVerticalFader (Graphics& g, int xi, int yi, int wi, int hi, float pos, Slider& slider)
{
    // With at least one pixel each way, the cap limits further down stay in order, as jlimit
    // requires.
    if (wi < 1 || hi < 1)
        return;
    const float x = (float) xi, y = (float) yi, width = (float) wi, height = (float) hi;
    const auto id = slider.getComponentID();
    const float tw = id == "masterFader" ? 10.0f : 7.0f;
    const float tx = x + width / 2.0f - tw / 2.0f;

    g.setColour (argb (0xff0a0a0d));
    g.fillRoundedRectangle (tx - 2.0f, y, tw + 4.0f, height, tw / 2.0f);
    g.setColour (argb (0xff2b2b36));
    g.fillRoundedRectangle (tx, y, tw, height, tw / 2.0f);

    // pos is the pixel of the current value, so the level runs from there down to the bottom: with
    // y = 0, height 200 and pos 50 it covers 50 to 200. A level of one pixel or less is skipped.
    const float K = jlimit (y, y + height, pos);
    if (y + height - K > 1.0f)
    {
        g.setColour (slider.isEnabled() ? argb (0xffd92b40) : argb (0xff7d7b88));
        g.fillRoundedRectangle (tx, K, tw, y + height - K, tw / 2.0f);
    }

    float cw = 42.0f, ch = 24.0f;
    if (id == "channelFader") { cw = 34.0f; ch = 20.0f; }
    else if (id == "masterFader") { cw = 46.0f; ch = 24.0f; }
    // Shrinking the cap to the slider also keeps the lower limit for its centre from passing the
    // upper one: at height 10 both become 5.
    cw = jmin (cw, width);
    ch = jmin (ch, height);
    // The cap is held fully inside the slider, so near the ends its centre leaves the value's
    // pixel. With height 200 and a 24 pixel cap, pos 200 puts the centre at 188 and the top at
    // 176, while the level still uses the unshifted position.
    const float top = jlimit (y + ch / 2.0f, y + height - ch / 2.0f, pos) - ch / 2.0f;
    const Rectangle<float> cap (tx + tw / 2.0f - cw / 2.0f, top, cw, ch);

    g.setColour (Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (cap.translated (0.0f, 2.0f), 4.0f);
    if (slider.isEnabled())
    {
        ColourGradient grad (argb (0xffaeb8c4), cap.getX(), cap.getY(), argb (0xff636d79), cap.getX(), cap.getBottom(), false);
        grad.addColour (0.18, argb (0xffd7dde4));
        // The two stops close to the middle make a quick change of shade there, which reads as a
        // crease across the cap.
        grad.addColour (0.48, argb (0xffa5afbb));
        grad.addColour (0.52, argb (0xff919ca9));
        grad.addColour (0.82, argb (0xffbdc6d1));
        g.setGradientFill (grad);
    }
    else
        g.setColour (argb (0xff7d7b88));
    g.fillRoundedRectangle (cap, 4.0f);

    // Passing false asks about the slider itself, so focus in a child such as its text box does
    // not light the outline.
    g.setColour (slider.hasKeyboardFocus (false) ? argb (0xffff5a6e) : argb (0xffdce3ea).withAlpha (0.7f));
    g.drawRoundedRectangle (half (cap), 4.0f, 1.0f);

    g.setColour (Colours::black.withAlpha (0.15f));
    for (float dy : { -5.0f, 5.0f })
    {
        // Rounding keeps the grip lines on whole coordinates, so they look equally sharp wherever
        // the cap stops.
        const float ly = (float) roundToInt (cap.getCentreY() + dy);
        g.drawLine (cap.getX() + 6.0f, ly, cap.getRight() - 6.0f, ly, 1.0f);
    }
    g.setColour (argb (0xff5a1420));
    g.fillRoundedRectangle (cap.getX() + 5.0f, cap.getCentreY() - 1.0f, jmax (1.0f, cw - 10.0f), 2.0f, 1.0f);
}

void NordLookAndFeel::drawHorizontalMasterFader (Graphics& g, int xi, int yi, int wi, int hi, float pos, Slider& slider)
{
    const float x = (float) xi, y = (float) yi, width = (float) wi, height = (float) hi;
    // The side margin follows the width between fixed limits: 200 wide gives 9, below about 156 it
    // stays at 7 and above about 267 at 12. The groove thickness follows the height in the same
    // way, 30 high giving 9.
    const float m = jlimit (7.0f, 12.0f, width * 0.045f);
    const float th = jlimit (8.0f, 12.0f, height * 0.3f);
    // The floor of 1 keeps the limits for F in order when the slider is narrower than its two
    // margins.
    const float tl = jmax (width - 2.0f * m, 1.0f);
    const float tx = x + m, ty = y + height / 2.0f - th / 2.0f, r = th / 2.0f;
    // F drives both the level and the cap. The cap is centred on it without a further limit, so at
    // either end half the cap reaches past the groove into the margin.
    const float F = jlimit (tx, tx + tl, pos);

    g.setColour (Colours::black.withAlpha (0.42f));
    g.fillRoundedRectangle (tx - 2.0f, ty - 1.5f, tl + 4.0f, th + 3.0f, r + 2.0f);
    g.setColour (Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (tx, ty + 1.0f, tl, th, r);
    g.setGradientFill (ColourGradient (argb (0xff0a0a0d), tx, ty, argb (0xff1e1e26), tx, ty + th, false));
    g.fillRoundedRectangle (tx, ty, tl, th, r);
    g.setColour (Colours::black.withAlpha (0.22f));
    g.fillRoundedRectangle (tx + 2.0f, ty + 2.2f, tl - 4.0f, th - 4.4f, jmax (r - 2.0f, 1.0f));
    g.setColour (Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (half ({ tx, ty, tl, th }), r, 1.0f);

    const float fx = jmin (F, tx) + 2.0f;
    // The level is inset by 2 pixels at each end: if F is 100 past the groove's start, it is 96
    // wide and stops 2 short of F. Near the minimum the width falls to 0 and the check below skips
    // the drawing.
    const float fw = jmax (0.0f, jmax (F - tx, 0.0f) - 4.0f);
    const float fh = jmax (0.0f, th - 4.0f);
    if (fw > 1.0f)
    {
        // The gradient spans the current level rather than the whole groove, so the brightest
        // colour sits at the value's end at each setting.
        g.setGradientFill (ColourGradient (argb (0xff5a1420), fx, 0.0f, argb (0xffff5a6e), fx + fw, 0.0f, false));
        g.fillRoundedRectangle (fx, ty + 2.0f, fw, fh, fh / 2.0f);
        g.setColour (argb (0xffff5a6e).withAlpha (0.32f));
        // Brightens the last 28 percent of the level; at 96 wide that is roughly the final 27
        // pixels.
        g.fillRoundedRectangle (fx + 0.72f * fw, ty + 2.0f, 0.28f * fw, fh, fh / 2.0f);
    }

    if (spansZero (slider))
    {
        const float p = zeroPosition (slider, tx, tl, false);
        // A zero mark within 6 pixels of either end is left out, as it would run into the groove's
        // rounded corners.
        if (p > tx + 6.0f && p < tx + tl - 6.0f)
        {
            g.setColour (Colours::white.withAlpha (0.34f));
            g.fillRoundedRectangle (p - 0.9f, ty - 5.0f, 1.8f, 4.0f, 0.9f);
            g.fillRoundedRectangle (p - 0.9f, ty + th + 1.0f, 1.8f, 4.0f, 0.9f);
        }
    }

    // The cap is sized from the height: 30 high gives 25.2 by 20. The lower limits hold even for a
    // very flat slider, so the cap can then be taller than the slider itself.
    const float cw = jlimit (22.0f, 30.0f, height * 0.84f);
    const float ch = jlimit (14.0f, 20.0f, height - 4.0f);
    const Rectangle<float> cap (F - cw / 2.0f, ty + th / 2.0f - ch / 2.0f, cw, ch);
    g.setColour (Colours::black.withAlpha (0.42f));
    g.fillRoundedRectangle (cap.translated (0.0f, 2.0f), 4.0f);
    g.setGradientFill (ColourGradient (argb (0xff4a515d), cap.getX(), cap.getY(), argb (0xff262630), cap.getX(), cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 4.0f);
    // The last argument makes this gradient radial: a faint sheen centred on the top left corner
    // that has faded out at the bottom right.
    g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.115f), cap.getX(), cap.getY(),
                                       Colours::white.withAlpha (0.0f), cap.getRight(), cap.getBottom(), true));
    g.fillRoundedRectangle (cap.reduced (1.0f), 3.2f);
    g.setColour (Colours::white.withAlpha (0.18f));
    g.drawRoundedRectangle (half (cap), 4.0f, 1.0f);
    g.setColour (argb (0xfff2f4f7));
    g.fillRect (cap.getCentreX() - 1.0f, cap.getY() + 3.0f, 2.0f, jmax (1.0f, ch - 6.0f));
}

// Serves both orientations: the geometry is chosen per axis, while colours and painting order are
// shared. The order is track, level, zero ticks, cap, so the cap covers whatever lies beneath it.
void NordLookAndFeel::drawDesktopFader (Graphics& g, int xi, int yi, int wi, int hi, float pos,
                                        Slider& slider, bool horizontal)
{
    if (wi < 1 || hi < 1)
        return;
    const float x = (float) xi, y = (float) yi, width = (float) wi, height = (float) hi;
    const bool master = slider.getComponentID() == "masterFader";
    const bool enabled = slider.isEnabled();
    const float alpha = enabled ? 1.0f : 0.36f;
    const float t = master ? 7.0f : 6.0f, r = t / 2.0f;

    // A horizontal track is inset by 8 at each side, so 200 wide gives a track of 184, while a
    // vertical one uses the full height.
    const Rectangle<float> track = horizontal ? Rectangle<float> (x + 8.0f, y + height / 2.0f - r, jmax (width - 16.0f, 1.0f), t)
                                              : Rectangle<float> (x + width / 2.0f - r, y, t, height);
    const float G = horizontal ? jlimit (track.getX(), track.getRight(), pos) : jlimit (track.getY(), track.getBottom(), pos);

    g.setColour (Colours::black.withAlpha (0.44f));
    g.fillRoundedRectangle (track.expanded (1.5f), r + 1.5f);
    g.setColour (argb (0xff131318));
    g.fillRoundedRectangle (track, r);
    g.setColour (Colours::white.withAlpha (0.075f));
    g.drawRoundedRectangle (track.expanded (0.5f), r + 0.5f, 1.0f);

    // The level sits 1 pixel inside the track. Near the minimum this inset makes its length
    // negative, -2 at the very end, so the size check below must come before the gradient and
    // fill.
    Rectangle<float> level;
    if (horizontal)
        level = { track.getX() + 1.0f, track.getY() + 1.0f, jmax (G - track.getX(), 0.0f) - 2.0f, t - 2.0f };
    else
        level = { track.getX() + 1.0f, G + 1.0f, t - 2.0f, track.getBottom() - 1.0f - (G + 1.0f) };
    if (level.getWidth() > 0.0f && level.getHeight() > 0.0f)
    {
        // The gradient begins at the value's end, the right edge or the top, so the bright colour
        // travels with the cap.
        const Point<float> from = horizontal ? Point<float> (track.getX() + 1.0f + level.getWidth(), level.getCentreY())
                                             : Point<float> (track.getX() + 1.0f + level.getWidth() / 2.0f, level.getY());
        g.setGradientFill (ColourGradient (argb (0xffff5a6e).withAlpha (alpha), from,
                                           argb (0xffd92b40).darker (0.2f).withAlpha (alpha),
                                           { track.getX() + 1.0f, level.getBottom() }, false));
        g.fillRoundedRectangle (level, 2.0f);
    }

    if (spansZero (slider))
    {
        g.setColour (argb (0xffc7cbd3).withAlpha (alpha * 0.5f));
        if (horizontal)
        {
            // Ticks are drawn on both sides of the track with a 2 pixel gap. They come before the
            // cap, which therefore hides them when it stands at zero.
            const float p = zeroPosition (slider, track.getX(), track.getWidth(), false);
            g.drawLine (p, track.getY() - 5.0f, p, track.getY() - 2.0f, 1.2f);
            g.drawLine (p, track.getBottom() + 2.0f, p, track.getBottom() + 5.0f, 1.2f);
        }
        else
        {
            const float p = zeroPosition (slider, track.getY(), track.getHeight(), true);
            g.drawLine (track.getX() - 6.0f, p, track.getX() - 2.5f, p, 1.2f);
            g.drawLine (track.getRight() + 2.5f, p, track.getRight() + 6.0f, p, 1.2f);
        }
    }

    Rectangle<float> cap;
    if (horizontal)
    {
        const float cw = jmin (25.0f, width), ch = jmin (22.0f, height);
        // The limits come from the slider's edges, not the track's. At 200 wide the track starts
        // at 8, but a 25 wide cap cannot be centred below 12.5, so it stays whole at the minimum.
        const float cx = jlimit (x + cw / 2.0f, x + width - cw / 2.0f, G);
        cap = { cx - cw / 2.0f, track.getCentreY() - ch / 2.0f, cw, ch };
    }
    else
    {
        const float cw = jmin (master ? 42.0f : 32.0f, width), ch = jmin (21.0f, height);
        const float cy = jlimit (y + ch / 2.0f, y + height - ch / 2.0f, G);
        cap = { track.getCentreX() - cw / 2.0f, cy - ch / 2.0f, cw, ch };
    }
    g.setColour (Colours::black.withAlpha (0.28f));
    g.fillRoundedRectangle (cap.translated (0.0f, 1.0f), 4.0f);
    // The cap body ignores alpha and switches to a flat opaque grey when disabled; a faded one
    // would let the track show through.
    if (enabled)
        g.setGradientFill (ColourGradient (argb (0xffc4cbd3), cap.getX(), cap.getY(), argb (0xffa0aab6), cap.getX(), cap.getBottom(), false));
    else
        g.setColour (argb (0xff69717d));
    g.fillRoundedRectangle (cap, 4.0f);
    // Multiplying keeps the outline's own transparency: when disabled, 0.42 becomes about 0.15,
    // whereas withAlpha would replace it with 0.36.
    g.setColour ((slider.hasKeyboardFocus (false) ? argb (0xffff5a6e) : argb (0xffe0e5eb).withAlpha (0.42f)).withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (half (cap), 4.0f, 1.0f);
    g.setColour (argb (0xff404051).withAlpha (alpha));
    if (horizontal)
        g.fillRoundedRectangle (cap.getCentreX() - 0.85f, cap.getY() + 3.0f, 1.7f, jmax (cap.getHeight() - 6.0f, 1.0f), 0.85f);
    else
        g.fillRoundedRectangle (cap.getX() + 4.0f, cap.getCentreY() - 0.85f, jmax (cap.getWidth() - 8.0f, 1.0f), 1.7f, 0.85f);
}

void NordLookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int height, float proportion,
                                        float start, float end, Slider& slider)
{
    // Leaves 2 pixels free on each side for strokes and shadow. The smaller dimension then sets
    // the radius: a 70 by 50 area gives 66 by 46 and R = 23.
    const float w = (float) jmax (width - 4, 0), h = (float) jmax (height - 4, 0);
    if (w <= 0.0f || h <= 0.0f)
        return;
    const float cx = (float) x + 2.0f + w / 2.0f, cy = (float) y + 2.0f + h / 2.0f;
    const float R = jmin (w, h) / 2.0f;
    // Turns the 0 to 1 proportion into an angle between the two stops. With stops at 1.2 pi and
    // 2.8 pi, 0.5 gives 2 pi, straight up.
    const float theta = start + proportion * (end - start);
    const float a = slider.isEnabled() ? 1.0f : 0.35f;
    const Colour fill = slider.findColour (Slider::rotarySliderFillColourId);
    const bool hot = slider.isMouseOverOrDragging();
    float arcStart = start;
    const bool bipolar = spansZero (slider);
    // Uses the same mapping as the pointer, so at value 0 theta and theta0 agree even on a skewed
    // range. The result is used only when the range is bipolar, since zero may otherwise lie
    // outside the stops.
    const float theta0 = start + (float) slider.valueToProportionOfLength (0.0) * (end - start);

    // This branch paints the shaded knob and returns; the flatter desktop knob follows after it
    // and shares the angles worked out above.
    if (! isDesktopShell (&slider))
    {
        const float A = 0.9f * R;
        // Seven dots divide the sweep into six equal steps, outside the value arc. Smaller knobs
        // skip them because they would crowd the arc.
        if (R >= 20.0f)
        {
            g.setColour (Colours::white.withAlpha (0.12f * a));
            for (int i = 0; i <= 6; ++i)
            {
                const auto p = onCircle (cx, cy, 0.985f * R, start + (float) i / 6.0f * (end - start));
                g.fillEllipse (p.x - 0.9f, p.y - 0.9f, 1.8f, 1.8f);
            }
        }
        g.setColour (argb (0xff12151c).withAlpha (a));
        strokeArc (g, cx, cy, A, start, end, 3.8f);
        g.setColour (argb (0xff2f3542).withAlpha (a));
        strokeArc (g, cx, cy, A, start, end, 2.6f);
        if (bipolar)
        {
            g.setColour (Colours::white.withAlpha (0.34f * a));
            radialLine (g, cx, cy, theta0, A - 2.2f, A + 2.2f, 1.4f);
            // A bipolar knob fills from zero instead of from the lower stop, so the arc shows the
            // distance and direction from zero.
            arcStart = theta0;
        }
        // Skips an arc with next to no length, as at zero on a bipolar knob or at the minimum on a
        // one-sided one.
        if (std::abs (theta - arcStart) > 0.003f)
        {
            g.setColour (fill.withAlpha (0.22f * a));
            // jmin and jmax keep the arc running from the lower to the higher angle when the value
            // is below zero: theta 1.8 pi with zero at 2 pi strokes 1.8 pi to 2 pi. This wide
            // faint stroke goes first and forms a glow around the narrower one.
            strokeArc (g, cx, cy, A, jmin (theta, arcStart), jmax (theta, arcStart), 5.2f);
            g.setColour (fill.withAlpha (0.96f * a));
            strokeArc (g, cx, cy, A, jmin (theta, arcStart), jmax (theta, arcStart), 2.8f);
        }
        const float k = 0.68f * R;
        g.setColour (Colours::black.withAlpha (0.48f * a));
        g.fillEllipse (cx - k - 0.5f, cy - k + 1.3f, 2.0f * k + 1.0f, 2.0f * k + 1.0f);
        g.setGradientFill (ColourGradient ((hot ? argb (0xff444d5c) : argb (0xff333a47)).withMultipliedAlpha (a), cx, cy - k,
                                           argb (0xff191d25).withMultipliedAlpha (a), cx, cy + k, false));
        g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);
        // The inner disc has 84 percent of the body's radius, so the pointer, which ends at 80
        // percent, stays within it.
        const float ik = k - 0.16f * k;
        g.setGradientFill (ColourGradient (argb (0xff262c37).withMultipliedAlpha (a), cx, cy - ik,
                                           argb (0xff1d222b).withMultipliedAlpha (a), cx, cy + ik, false));
        g.fillEllipse (cx - ik, cy - ik, 2.0f * ik, 2.0f * ik);
        g.setColour (Colours::white.withAlpha (0.14f * a));
        g.drawEllipse (cx - k + 0.5f, cy - k + 0.5f, 2.0f * k - 1.0f, 2.0f * k - 1.0f, 1.0f);
        g.setColour (argb (0xfff6f4f0).withAlpha (0.96f * a));
        radialLine (g, cx, cy, theta, 0.28f * k, 0.8f * k, 2.1f);
        return;
    }

    const float A = 0.94f * R;
    g.setColour (argb (0xff4b515c).withAlpha (a));
    strokeArc (g, cx, cy, A, start, end, 1.8f);
    if (bipolar)
        arcStart = theta0;
    if (std::abs (theta - arcStart) > 0.002f)
    {
        g.setColour (fill.withAlpha (a));
        strokeArc (g, cx, cy, A, jmin (theta, arcStart), jmax (theta, arcStart), 1.8f);
    }
    const float k = 0.72f * R;
    // The body stays opaque when the slider is disabled; the arcs and the pointer carry the
    // fading.
    g.setColour (hot ? argb (0xff3d4550) : argb (0xff323943));
    g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);
    // Keyboard focus is shown in this desktop variant by a ring just inside the body's edge.
    if (slider.hasKeyboardFocus (false))
    {
        g.setColour (fill.withMultipliedAlpha (a));
        g.drawEllipse (cx - k + 0.5f, cy - k + 0.5f, 2.0f * k - 1.0f, 2.0f * k - 1.0f, 1.0f);
    }
    g.setColour (argb (0xfff4f1ed).withAlpha (a));
    radialLine (g, cx, cy, theta, 0.26f * k, 0.78f * k, 1.8f);
}

// The base class builds the label and the slider that asked for it takes ownership. The ID is read
// at that moment, so one assigned later has no effect until the slider requests a new text box.
Label* NordLookAndFeel::createSliderTextBox (Slider& slider)
{
    auto* l = LookAndFeel_V4::createSliderTextBox (slider);
    if (slider.getComponentID() == "masterFader")
    {
        l->setFont (Font (Font::getDefaultMonospacedFontName(), 12.5f, Font::bold));
        // The order is top, left, bottom, right, so this leaves 2 pixels at the sides and none
        // above or below.
        l->setBorderSize (BorderSize<int> (0, 2, 0, 2));
    }
    return l;
}
