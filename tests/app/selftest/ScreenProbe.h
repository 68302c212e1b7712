#pragma once

#include <juce_graphics/juce_graphics.h>

// The X display as a user sees it: a picture of the whole screen, and real
// mouse clicks sent through the XTEST extension (the server delivers them to
// whatever window lies under the pointer, as for a real mouse).
namespace screenprobe
{
juce::Rectangle<int> screenBounds();
// The whole screen; an invalid image when the display cannot be read.
juce::Image grabScreen();
bool savePng(const juce::Image& image, const juce::File& file);
// Moves the pointer to a screen position and clicks the left button.
bool clickAt(juce::Point<int> screenPosition);
} // namespace screenprobe
