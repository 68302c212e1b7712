#pragma once

#include "shell/OledStripItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The header's status display: a title, a subtitle and a strip of up to five
// channels. Thread: message thread.
class OledDisplay : public juce::Component
{
public:
    OledDisplay();

    // Stores and repaints only when something differs; true when it did.
    bool setStatus(const juce::String& title, const juce::String& subtitle, const std::vector<OledStripItem>& items);
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getSubtitle() const noexcept { return subtitle; }
    const std::vector<OledStripItem>& getItems() const noexcept { return items; }
    int getRepaintCount() const noexcept { return repaints; }

    std::function<juce::String()> chordText;
    std::function<float(int channel)> channelValue;

    void paint(juce::Graphics&) override;

private:
    juce::String title, subtitle;
    std::vector<OledStripItem> items;
    int repaints = 0;
};
