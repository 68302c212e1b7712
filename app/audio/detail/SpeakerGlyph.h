#pragma once

#include <juce_graphics/juce_graphics.h>

namespace devicenames
{
// A filled speaker with two short sound lines, filling box, in the current colour.
void drawSpeakerGlyph(juce::Graphics& g, juce::Rectangle<float> box);
} // namespace devicenames
