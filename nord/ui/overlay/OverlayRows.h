#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tavreldaw::nord
{
// Rows of the overlay's layout. Both place and show the components they get.

// `count` components side by side from the left of `r`, every cell full
// height; cells are at least 20 px while room lasts, the gap at most `maxGap`,
// and no cell runs past the rectangle (the last takes what is left).
void layoutEvenRow(juce::Rectangle<int> r, juce::Component* const* components, int count, int maxGap);
void layoutEvenRow(juce::Rectangle<int> r, const std::vector<juce::Component*>& components, int maxGap);

// Rotary knobs in `count` equal cells (the last takes the remainder): each a
// centred square above a caption band (16 px with small captions, else 26).
void layoutKnobRow(juce::Rectangle<int> r, juce::Slider* const* sliders, int count, bool smallCaptions);

// The even row's cells without components (the same rule), for callers and tests.
std::vector<juce::Rectangle<int>> evenRowCells(juce::Rectangle<int> r, int count, int maxGap);
// The knob row's slider squares (the same rule).
std::vector<juce::Rectangle<int>> knobRowSquares(juce::Rectangle<int> r, int count, bool smallCaptions);
} // namespace tavreldaw::nord
