#pragma once

#include <juce_graphics/juce_graphics.h>

// The drawing primitives that give the panel its photo-like look: key caps,
// knob and dial bodies, knob pointers, plates, drawbar handles, LEDs and printed
// knob scales, each a fixed stack of shadows, gradients, outlines and highlight
// lines. They draw in design units on a context that already carries the
// design-to-component transform; the static painter calls them for the resting
// art in the tiles, the live painter for pressed, hovered and lit states.
// Message thread (they only draw into the given context).
namespace tavreldaw::nord::panelpaint
{
enum class CapStyle
{
    Dark,  // Button, TallButton
    Red,   // RedButton (lit or unlit)
    Light, // LightButton, TallLightButton
    Framed // FramedButton: a red frame, then the dark cap
};

// The body rectangle of a key cap (never negative).
juce::Rectangle<float> capBody(juce::Rectangle<float> r, CapStyle style) noexcept;
// The face rectangle inside a body (never negative), before the pressed offset.
juce::Rectangle<float> capFace(juce::Rectangle<float> body) noexcept;

void keyCap(juce::Graphics& g, juce::Rectangle<float> r, CapStyle style, bool pressed, bool lit = false);

// Round controls, centre c and radius r.
void knobBody(juce::Graphics& g, juce::Point<float> c, float r);
// The pointer angle (radians, clockwise from 12 o'clock) at a value 0..1.
float knobPointerAngle(float value) noexcept;
void knobPointer(juce::Graphics& g, juce::Point<float> c, float r, float value, bool master);
void dialBody(juce::Graphics& g, juce::Point<float> c, float r, bool encoder);

// Plates, bezels, drawbars.
void titlePlate(juce::Graphics& g, juce::Rectangle<float> r, float corner);
void displayBezel(juce::Graphics& g, juce::Rectangle<float> r);
void lightPlate(juce::Graphics& g, juce::Rectangle<float> r, float corner);
void lightShape(juce::Graphics& g, const juce::Path& p, juce::Rectangle<float> r);
void drawbarHandle(juce::Graphics& g, juce::Rectangle<float> r, bool white);

// LEDs: a round socket or light, and a triangle (shape 1 left, 2 right, 3 up, 4 down).
void roundLed(juce::Graphics& g, juce::Point<float> c, float r, bool lit, juce::Colour colour);
juce::Path triangleLedPath(juce::Point<float> c, int shape);
void triangleLed(juce::Graphics& g, juce::Point<float> c, int shape, bool lit, juce::Colour colour);

// A text's glyph outline in the panel's typeface, left edge at 0 and baseline at 0.
juce::Path textPath(const juce::String& text, float height, float horizontalScale = 1.0f);

// A scale label centred on the point at (angle degrees, distance) from c, its
// baseline half a height below the point.
void scaleLabel(juce::Graphics& g, const juce::String& text, juce::Point<float> c, float angleDeg, float distance,
                float height, juce::Colour colour);
// The printed scale of a knob control.
void knobScale(juce::Graphics& g, int controlId, juce::Point<float> c, float r);
// Text laid out on one line and stretched onto the box; nothing for an empty outline.
void textInBox(juce::Graphics& g, const juce::String& text, float fontHeight, juce::Rectangle<float> box,
               juce::Colour colour);
// A polyline given in the panel's source units, stroked with thickness × 1.4148.
void sourcePolyline(juce::Graphics& g, const juce::Array<juce::Point<float>>& sourcePoints, juce::Colour colour,
                    float sourceThickness);
// A triangle mark added to an outline (its stroke outline when strokeWidth > 0).
void addTriangleMark(juce::Path& outline, float x1, float x2, float baseY, float tipY, float strokeWidth = 0.0f);
} // namespace tavreldaw::nord::panelpaint
