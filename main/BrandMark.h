#pragma once

#include <juce_graphics/juce_graphics.h>

// The header's brand mark, derived from the brand picture: dark background
// pixels vanish, red parts stay strong, the left and right 18 % of the width
// and the top 9 % fade in smoothly, and everything below 60 % of the height
// fades out within 9 % of the height and is transparent beyond.
// Thread: any (a pure function of its input); called on the message thread.
namespace BrandMark
{
// A new ARGB image of the source's size; an invalid image for an invalid source.
juce::Image derive(const juce::Image& source);

// The alpha factor of one pixel (colour channels as fractions of 255) at
// column x, row y of a w x h picture; the pixel keeps its colour and takes
// its own alpha times this factor.
float alphaFactor(float r, float g, float b, int x, int y, int w, int h) noexcept;
} // namespace BrandMark
