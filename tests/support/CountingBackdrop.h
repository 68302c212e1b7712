#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An opaque component that counts its paints: what lies under an overlay in
// a window (the editor under the stage-keyboard editor), to prove that a
// repaint of the overlay does not reach it.
namespace tavreltest
{
struct CountingBackdrop : juce::Component
{
    int paints = 0;
    CountingBackdrop() { setOpaque(true); }
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::darkgrey);
    }
};
} // namespace tavreltest
