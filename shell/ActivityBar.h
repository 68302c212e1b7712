#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A glowing bar that shows activity as a level from 0 to 1 (a channel
// strip's output). The owner sets the level and repaints.
// Thread: message thread.
class ActivityBar : public juce::Component
{
public:
    float level = 0.0f;

    // The bar's opacity at a level: min(1, 1.5 x level + 0.25); nothing is
    // drawn at 0.02 or less.
    static float barAlpha(float level) noexcept { return juce::jmin(1.0f, 1.5f * level + 0.25f); }

    void paint(juce::Graphics& g) override
    {
        if (level <= 0.02f)
            return;
        const auto r = getLocalBounds().toFloat();
        const juce::Colour accent(0xffff5a6e);
        g.setColour(accent.withAlpha(0.3f * level));
        g.fillRoundedRectangle(r.expanded(3.0f, 2.5f), 4.0f);
        g.setColour(accent.withAlpha(barAlpha(level)));
        g.fillRoundedRectangle(r, r.getHeight() * 0.5f);
    }
};
