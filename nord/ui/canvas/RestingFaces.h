#pragma once

#include <juce_graphics/juce_graphics.h>

// The unpressed faces of the panel's controls as the static art prints them into
// the cached tiles: key caps, knob bodies with their printed scales, dials and
// encoders, drawbar handles, light plates and title plates. All in panel units
// on a context already transformed into them. The live layer draws the pressed
// and lit states on top with its own painters of the same shapes.
//
// Thread contract: message thread (or any thread drawing into its own image).
namespace tavreldaw::nord::restingfaces
{
enum class CapStyle
{
    Dark,
    Red,
    Light,
    Framed,
};

void paintKeyCap(juce::Graphics&, juce::Rectangle<float> r, CapStyle style, bool pressed = false, bool lit = false);

// Knob body without its pointer (the pointer follows the value and is live).
void paintKnobBody(juce::Graphics&, juce::Point<float> centre, float radius);

// The printed scale around a knob: numbers, or for ARP RANGE the red segments.
void paintKnobScale(juce::Graphics&, int controlId, juce::Point<float> centre, float radius);

// A stepped dial (no outer ring) or an endless encoder (with the light ring).
void paintDialBody(juce::Graphics&, juce::Point<float> centre, float radius, bool encoder);

void paintTitlePlate(juce::Graphics&, juce::Rectangle<float> r, float corner);
void paintLightPlate(juce::Graphics&, juce::Rectangle<float> r, float corner);
void paintDrawbarHandle(juce::Graphics&, juce::Rectangle<float> r, bool white);

// A text as glyph outlines centred on the point at angle (degrees clockwise from
// 12 o'clock) and distance from a centre, its baseline half a height below.
void paintScaleLabel(juce::Graphics&, const juce::String& text, juce::Point<float> centre, float angleDegrees,
                     float distance, float height, juce::Colour colour);
} // namespace tavreldaw::nord::restingfaces
