#pragma once

#include <juce_graphics/juce_graphics.h>

// The channel strips' text colours, shared by the strips, their refresh and the
// editor's channel labels.
namespace stripcolours
{
inline const juce::Colour dimText { 0xffa3a1ad };
inline const juce::Colour errorText { 0xffd83a3a };
} // namespace stripcolours
