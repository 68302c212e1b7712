#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// One channel of the OLED display's strip. Thread: any (plain value).
struct OledStripItem
{
    int position = 0;      // 1-based in the visible channel order
    int iconKind = 0;      // 0..6
    juce::String name;     // "—" when unnamed
    juce::String levelText;
    float level = -200.0f; // dB
    bool unnamed = true, on = false, selected = false;
    int channel = 0;

    // Same display: every field equal and the level within 0.05 dB.
    bool sameAs(const OledStripItem& o) const
    {
        return position == o.position && channel == o.channel && iconKind == o.iconKind && name == o.name
               && levelText == o.levelText && unnamed == o.unnamed && on == o.on && selected == o.selected
               && std::abs(level - o.level) <= 0.05f;
    }
};
