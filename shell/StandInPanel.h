#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Base of the panels whose own subsystem is not built yet: a dark card with
// the panel's title, so the main window can place, show and hide it and wire
// its callbacks. Each stand-in keeps the class name and callbacks its
// subsystem will keep. Thread: message thread.
class StandInPanel : public juce::Component
{
public:
    explicit StandInPanel(const juce::String& title) : juce::Component(title), caption(title) {}

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff14141a));
        g.setColour(juce::Colour(0xff2b2b36));
        g.drawRect(getLocalBounds(), 1);
        g.setColour(juce::Colour(0xfff5f3f4));
        g.setFont(juce::Font(15.0f, juce::Font::bold));
        g.drawFittedText(caption, getLocalBounds().reduced(10), juce::Justification::centred, 2);
    }

    const juce::String caption;
};
