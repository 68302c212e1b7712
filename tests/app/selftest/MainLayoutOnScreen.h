#pragma once

#include "main/MainLayout.h"

#include <juce_core/juce_core.h>

// Where the running program's main component lies on screen, read from its
// last "MAIN_LAYOUT:" line (size, origin, scale and the facts its layout
// depends on), and the screen positions of its controls from the layout rules.
namespace layoutonscreen
{
struct ProgramLayout
{
    juce::Point<int> origin;
    double scale = 1.0;
    mainlayout::Input input;
    bool valid = false;

    mainlayout::Result compute() const { return mainlayout::compute(input); }
    // A point of the main component on screen.
    juce::Point<int> toScreen(juce::Point<int> inMainComponent) const;
    // A rectangle of the main component on screen.
    juce::Rectangle<int> areaOnScreen(juce::Rectangle<int> inMainComponent) const
    {
        return { toScreen(inMainComponent.getTopLeft()), toScreen(inMainComponent.getBottomRight()) };
    }
    // The screen point at the centre of a rectangle of the main component.
    juce::Point<int> centreOnScreen(juce::Rectangle<int> inMainComponent) const
    {
        return toScreen(inMainComponent.getCentre());
    }
};

ProgramLayout lastLayout(const juce::String& programOutput);
} // namespace layoutonscreen
