#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace metertest
{
// A visible window hosting a meter, so that it counts as showing.
struct Host
{
    juce::Component window;
    Host(juce::Component& child, int w, int h)
    {
        window.setBounds(0, 0, w + 20, h + 20);
        window.addAndMakeVisible(child);
        child.setBounds(10, 10, w, h);
        window.addToDesktop(0);
        window.setVisible(true);
    }
    ~Host() { window.removeFromDesktop(); }
};
} // namespace metertest
