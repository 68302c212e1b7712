/*
 * Paints the shared stomp-box parts from their arguments alone; nothing is stored between calls.
 * Each painter sets its own colours and lays its shapes back to front, so a later shape covers an
 * earlier one. A pedal therefore has to paint its body before the knobs, footswitch and brand line
 * that sit on it. Captions and brand text both go through drawPedalText, which draws in whatever
 * colour was set just before. The graphics context keeps the last colour and font, so callers have
 * to set their own afterwards.
 */
#include "nord/ui/pedals/PedalPainting.h"

#include <cmath>

namespace tavreldaw::nord
{
namespace
{
// Radians. A value v points at v * sweep - start: 0 gives -2.356, 0.5 gives 0 (straight up) and 1
// gives +2.356.
constexpr float pedalPaintSweep = 4.712f;      // 270 degrees
constexpr float pedalPaintSweepStart = 2.356f; // value 0 lies 135 degrees left of 12 o'clock

// The y term is subtracted because screen y grows downwards: angle 0 lands above the centre, and a
// quarter turn lands to its right.
juce::Point<float> pedalPaintOnCircle(juce::Point<float> centre, float radius, float angle)
{
    // Angles run clockwise from 12 o'clock.
    return { centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle) };
}

juce::Font pedalPaintPedalFont(float height, float kerning)
{
    return juce::Font(height, juce::Font::bold).withExtraKerningFactor(kerning);
}
} // namespace

void drawPedalText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                   float kerning, juce::Justification justification)
{
    // Text is drawn in the colour already set on g, so the caller sets it first.
    if (text.isEmpty() || area.isEmpty())
        return;
    g.setFont(pedalPaintPedalFont(height, kerning));
    g.drawFittedText(text, area.toNearestInt(), justification, 1, 0.6f);
}

// The radius comes from the width alone, so `knob` should be square. The marker dots reach about
// 1.19 radii from the centre, outside `knob`, and need free space around it.
void paintStompKnob(juce::Graphics& g, juce::Rectangle<float> knob, float value, bool showRing, juce::Colour accent)
{
    const float r = knob.getWidth() * 0.5f;
    // Written as a negated test so that a NaN width is turned away as well as zero or a negative
    // one.
    if (!(r > 0.0f))
        return;
    const auto c = knob.getCentre();
    // Has to come before the clamp, since NaN fails both of jlimit's comparisons and would pass
    // through into the pointer angle. Infinity also ends up at the middle, not at an end stop.
    if (!std::isfinite(value))
        value = 0.5f;
    value = juce::jlimit(0.0f, 1.0f, value);

    g.setColour(juce::Colours::white.withAlpha(0.45f));
    const float dot = 0.11f * r;
    for (float v : { 0.0f, 0.5f, 1.0f })
    {
        const auto p = pedalPaintOnCircle(c, 1.13f * r, v * pedalPaintSweep - pedalPaintSweepStart);
        g.fillEllipse(p.x - dot * 0.5f, p.y - dot * 0.5f, dot, dot);
    }

    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff8a939e), c.x, c.y - r, juce::Colour(0xff3a4049), c.x, c.y + r, false));
    g.fillEllipse(knob);

    // The face has 0.9 of the radius, which leaves the metal gradient visible as a rim.
    const auto face = knob.reduced(0.1f * r);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff34373d), c.x - 0.3f * r, c.y - 0.3f * r,
                                           juce::Colour(0xff101215), c.x + face.getWidth() * 0.5f,
                                           c.y + face.getHeight() * 0.5f, true));
    g.fillEllipse(face);

    // Same mapping as the dots, so the pointer meets them at 0, 0.5 and 1. A value of 0.75 gives
    // 1.178 rad, 67.5 degrees right of 12 o'clock.
    const float angle = value * pedalPaintSweep - pedalPaintSweepStart;
    g.setColour(juce::Colours::white.withAlpha(0.95f));
    g.drawLine(juce::Line<float>(pedalPaintOnCircle(c, 0.28f * r, angle), pedalPaintOnCircle(c, 0.8f * r, angle)),
               juce::jmax(1.5f, 0.11f * r));

    if (showRing)
    {
        g.setColour(accent.withAlpha(0.55f));
        g.drawEllipse(knob.expanded(0.08f * r), juce::jmax(1.0f, 0.06f * r));
    }
}

// `switchArea` should be square, as its width sets the radius. The caption is drawn outside it, in
// a line twice as wide just below, so the layout has to leave that strip free.
void paintStompFootswitch(juce::Graphics& g, juce::Rectangle<float> switchArea, juce::Rectangle<float> led,
                          const juce::String& caption, bool lit, juce::Colour litColour, bool pressed, float unit)
{
    if (switchArea.isEmpty())
        return;
    const auto c = switchArea.getCentre();
    const float radius = switchArea.getWidth() * 0.5f;

    juce::Path nut;
    for (int k = 0; k < 6; ++k)
    {
        // Corners at 30, 90, 150 degrees and so on put one corner at the top, one at the bottom
        // and flat sides left and right.
        const float a = juce::degreesToRadians(30.0f + (float) k * 60.0f);
        const juce::Point<float> p { c.x + radius * std::cos(a), c.y + radius * std::sin(a) };
        if (k == 0)
            nut.startNewSubPath(p);
        else
            nut.lineTo(p);
    }
    nut.closeSubPath();
    // The + 1 keeps the blur radius above zero, which DropShadow requires, when a tiny switch
    // rounds to 0.
    juce::DropShadow(juce::Colours::black.withAlpha(0.35f), juce::roundToInt(0.12f * radius) + 1,
                     { 0, juce::roundToInt(0.08f * radius) })
        .drawForPath(g, nut);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffb7bec6), c.x, c.y - radius, juce::Colour(0xff59616b), c.x,
                                           c.y + radius, false));
    g.fillPath(nut);

    auto cap = switchArea.reduced(0.22f * radius);
    if (pressed)
        cap = cap.translated(0.0f, 0.06f * radius);
    g.setGradientFill(juce::ColourGradient(pressed ? juce::Colour(0xffb9c0c8) : juce::Colour(0xffeef1f4), c.x,
                                           cap.getY(), juce::Colour(0xff7d858f), c.x, cap.getBottom(), false));
    g.fillEllipse(cap);
    g.setColour(juce::Colours::black.withAlpha(0.3f));
    g.drawEllipse(cap, 1.0f);

    // An empty `led` leaves the light out; the switch and caption are still drawn.
    if (!led.isEmpty())
    {
        if (lit)
        {
            // The glow goes under the LED and is 2.2 times its width.
            g.setColour(litColour.withAlpha(0.35f));
            g.fillEllipse(led.expanded(led.getWidth() * 0.6f));
        }
        g.setColour(lit ? litColour : juce::Colour(0xff1a2c3d));
        g.fillEllipse(led);
        g.setColour(juce::Colours::black.withAlpha(0.4f));
        g.drawEllipse(led, 1.0f);
    }

    // With unit 200 the font is 8.8 px, and the line starts 4 px below the switch and is 11.4 px
    // high. The 8 px floor takes over below a unit of about 182.
    const float fontHeight = juce::jmax(8.0f, 0.044f * unit);
    const juce::Rectangle<float> captionArea { switchArea.getX() - radius, switchArea.getBottom() + 0.02f * unit,
                                               switchArea.getWidth() + 2.0f * radius, fontHeight * 1.3f };
    g.setColour(juce::Colours::white.withAlpha(0.86f));
    drawPedalText(g, caption, captionArea, fontHeight, 0.06f, juce::Justification::centred);
}

void paintPedalBody(juce::Graphics& g, juce::Rectangle<float> body, float unit, juce::Colour top, juce::Colour bottom,
                    float outlineAlpha, juce::Colour edge)
{
    if (body.isEmpty())
        return;
    const float corner = 0.06f * unit;
    juce::Path outline;
    outline.addRoundedRectangle(body, corner);
    // Blur and offset are fixed pixels and do not scale with `unit`, so the component needs a
    // fixed margin right of and below the body.
    juce::DropShadow(juce::Colours::black.withAlpha(0.55f), 10, { 3, 5 }).drawForPath(g, outline);

    g.setGradientFill(juce::ColourGradient(top, 0.0f, body.getY(), bottom, 0.0f, body.getBottom(), false));
    g.fillPath(outline);

    g.setColour(juce::Colours::white.withAlpha(outlineAlpha));
    g.drawRoundedRectangle(body.reduced(0.012f * unit), 0.055f * unit, juce::jmax(1.0f, 0.004f * unit));
    g.setColour(edge);
    g.drawRoundedRectangle(body, corner, juce::jmax(1.0f, 0.006f * unit));

    // With unit 200 each screw is 7.2 px across, centred 9 px in from both edges of its corner.
    const float inset = 0.045f * unit, d = 0.036f * unit;
    for (const auto& p : { juce::Point<float>(body.getX() + inset, body.getY() + inset),
                           juce::Point<float>(body.getRight() - inset, body.getY() + inset),
                           juce::Point<float>(body.getX() + inset, body.getBottom() - inset),
                           juce::Point<float>(body.getRight() - inset, body.getBottom() - inset) })
    {
        const juce::Rectangle<float> screw { p.x - d * 0.5f, p.y - d * 0.5f, d, d };
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffc9cfd6), screw.getX(), screw.getY(),
                                               juce::Colour(0xff5d656e), screw.getRight(), screw.getBottom(), false));
        g.fillEllipse(screw);
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        g.drawLine(screw.getX() + 0.2f * d, screw.getBottom() - 0.2f * d, screw.getRight() - 0.2f * d,
                   screw.getY() + 0.2f * d, juce::jmax(0.8f, 0.12f * d));
    }
}

void paintPedalBrand(juce::Graphics& g, juce::Rectangle<float> brandLine, float unit)
{
    g.setColour(juce::Colours::white.withAlpha(0.42f));
    drawPedalText(g, "TAVRELDAW", brandLine, juce::jmax(6.0f, 0.038f * unit), 0.12f, juce::Justification::centred);
}
} // namespace tavreldaw::nord
