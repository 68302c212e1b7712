#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreldaw::nord
{
// Drawing shared by the on-screen stomp boxes (pad pedal and reverb pedal), so
// both look like one family of hardware. Every size scales with the pedal's
// unit u (its body width upright, 1.25 x its body height flat).

// A knob with a 270-degree sweep (value 0..1 clockwise from 7:30 to 4:30), its
// three marker dots, a metal ring, a dark face, a white pointer and, when
// showRing, an accent ring that marks the knob whose value the display shows.
void paintStompKnob(juce::Graphics& g, juce::Rectangle<float> knob, float value, bool showRing, juce::Colour accent);

// A hexagonal nut with a round cap (pressed: lower and darker), its LED
// (lit: the lit colour with a glow) and the caption centred below.
void paintStompFootswitch(juce::Graphics& g, juce::Rectangle<float> switchArea, juce::Rectangle<float> led,
                          const juce::String& caption, bool lit, juce::Colour litColour, bool pressed, float unit);

// The body: a soft drop shadow, a vertical gradient from `top` to `bottom`, a
// thin white outline at `outlineAlpha` inset a little, the edge stroked in
// `edge`, and four screw heads near the corners.
void paintPedalBody(juce::Graphics& g, juce::Rectangle<float> body, float unit, juce::Colour top, juce::Colour bottom,
                    float outlineAlpha, juce::Colour edge);

// "TAVRELDAW" centred in the brand line.
void paintPedalBrand(juce::Graphics& g, juce::Rectangle<float> brandLine, float unit);

// One line of text fitted into `area` (squeezed horizontally down to 60 %).
void drawPedalText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                   float kerning, juce::Justification justification);
} // namespace tavreldaw::nord
