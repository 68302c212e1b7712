#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Thin bar lit by a level 0..1 (a channel strip's output). The owner sets the
// level and repaints. Thread: message thread.
class ActivityBar : public juce::Component
{
public:
    float level = 0.0f;

    void paint(juce::Graphics& g) override
    {
        auto r = getLocalBounds().toFloat();
        g.setColour(juce::Colour(0xff1c1c23));
        g.fillRoundedRectangle(r, r.getHeight() * 0.5f);
        g.setColour(juce::Colour(0xffd92b40).withAlpha(0.35f + 0.65f * level));
        g.fillRoundedRectangle(r.withWidth(r.getWidth() * juce::jlimit(0.0f, 1.0f, level)), r.getHeight() * 0.5f);
    }
};
