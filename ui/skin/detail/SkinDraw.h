/*
 * Stateless inline functions for the painters to combine: some classify a colour by hue,
 * saturation or brightness, some build or clamp rectangles, some stroke paths or draw text, and
 * two read a component's properties or focus. isActiveColour builds on the red and green tests,
 * and both line helpers take their stroke from roundStroke.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Small drawing helpers shared by the skin's painters.
// Thread contract: message thread only.
namespace tavrelskin
{
using juce::Colour;
using juce::Rectangle;

inline Colour argb (juce::uint32 v) { return Colour (v); }

// The point at `angle` radians clockwise from twelve o'clock on a circle.
inline juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    // Screen y grows downwards, so the cosine is subtracted: angle 0 gives (cx, cy - radius) and
    // pi/2 gives (cx + radius, cy).
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

// Colour classes used to give panels accent styles by colour alone.
inline bool isReddish (Colour c)
{
    // Red must exceed green by 35 % and blue by 10 %: with red 200, green 140 passes (189) but 150
    // does not (202.5), and greys always fail.
    return c.getRed() > c.getGreen() * 1.35f && c.getRed() > c.getBlue() * 1.1f;
}
inline bool isGreenish (Colour c)
{
    const float h = c.getHue();
    return h > 0.2f && h < 0.48f && c.getBrightness() > 0.3f;
}
inline bool isAmberDesktop (Colour c)
{
    const float h = c.getHue();
    return h >= 0.08f && h <= 0.18f && c.getSaturation() > 0.3f && c.getBrightness() > 0.3f;
}
inline bool isAmberCompact (Colour c)
{
    const float h = c.getHue();
    return h >= 0.07f && h <= 0.18f && c.getSaturation() > 0.24f && c.getBrightness() > 0.18f;
}
inline bool isActiveColour (bool toggledOn, Colour c)
{
    // The saturation floor keeps dull tints out; isGreenish itself tests only hue and brightness.
    return toggledOn || (c.getSaturation() > 0.3f && (isReddish (c) || isGreenish (c)));
}

// r inset by 0.5 with sizes not below 0.
inline Rectangle<float> half (Rectangle<float> r)
{
    // Moves the edges onto pixel centres: a 10 by 10 box at 0 runs from 0.5 to 9.5, so a one-pixel
    // stroke stays inside the original box.
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
             juce::jmax (0.0f, r.getHeight() - 1.0f) };
}

inline Rectangle<float> rectF (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

inline juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

inline void strokeLine (juce::Graphics& g, float x1, float y1, float x2, float y2, float width)
{
    juce::Path p;
    p.startNewSubPath (x1, y1);
    p.lineTo (x2, y2);
    g.strokePath (p, roundStroke (width));
}

inline void strokePolyline (juce::Graphics& g, std::initializer_list<juce::Point<float>> pts, float width)
{
    juce::Path p;
    bool first = true;
    for (auto pt : pts)
    {
        if (first) p.startNewSubPath (pt);
        else p.lineTo (pt);
        first = false;
    }
    g.strokePath (p, roundStroke (width));
}

inline Rectangle<int> roundRect (Rectangle<float> r)
{
    // Position and size are rounded separately, so the right edge can shift: x 0.4 with width 10.4
    // gives 0 and 10, though the edge was at 10.8.
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
             juce::jmax (0, juce::roundToInt (r.getWidth())), juce::jmax (0, juce::roundToInt (r.getHeight())) };
}

// Fits text on one line into r (integer box) with the given minimum horizontal scale.
inline void fitOneLine (juce::Graphics& g, const juce::String& text, Rectangle<float> r,
                        juce::Justification j, float minScale)
{
    g.drawFittedText (text, roundRect (r), j, 1, minScale);
}

inline juce::Font skinFont (float height, bool bold, float kerning = 0.0f)
{
    juce::Font f (height, bold ? juce::Font::bold : juce::Font::plain);
    if (kerning != 0.0f)
        f.setExtraKerningFactor (kerning);
    return f;
}

inline bool boolProperty (const juce::Component& c, const char* key)
{
    const auto& v = c.getProperties()[juce::Identifier (key)];
    return v.isVoid() ? false : static_cast<bool> (v);
}

inline bool hasFocusInside (const juce::Component& c)
{
    return c.hasKeyboardFocus (true);
}
} // namespace tavrelskin
