#pragma once

#include "shell/OledStripItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The header's status display, drawn like a hardware keyboard's OLED screen:
// a black rounded panel with a "CANAIS" caption and, while a chord is held,
// its name in an amber chip. The chord text is polled 20 times a second from
// its provider and repainted only when it changes. The header refresh also
// stores a title, a subtitle and a strip of up to five channels here.
// Thread: message thread.
class OledDisplay : public juce::Component, private juce::Timer
{
public:
    OledDisplay();
    ~OledDisplay() override;

    // Stores and repaints only when something differs; true when it did.
    bool setStatus(const juce::String& title, const juce::String& subtitle, const std::vector<OledStripItem>& items);
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getSubtitle() const noexcept { return subtitle; }
    const std::vector<OledStripItem>& getItems() const noexcept { return items; }
    int getRepaintCount() const noexcept { return repaints; }

    // The current chord name, or an empty text.
    std::function<juce::String()> chordTextProvider;
    std::function<float(int channel)> channelValue;
    // The text last returned by the provider, shown in the chip.
    const juce::String& getChordText() const noexcept { return chordText; }

    // Where the chip lies in a display of that size with that text (empty
    // when the display does not show the chord at that size).
    static juce::Rectangle<float> chordChipBounds(juce::Rectangle<int> bounds, const juce::String& text);

    void paint(juce::Graphics&) override;
    void timerCallback() override;

private:
    juce::String title, subtitle;
    std::vector<OledStripItem> items;
    int repaints = 0;
    juce::String chordText;
};
