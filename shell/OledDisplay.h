#pragma once

#include "master/ui/detail/MeterPacer.h"
#include "shell/OledStripItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The header's status display, drawn like a hardware keyboard's OLED screen:
// a black rounded panel with a "CANAIS" caption and, while a chord is held,
// its name in an amber chip. The chord text is read from its provider on the
// window's frames while a chord shows and 10 times a second otherwise (as a
// meter is, see MeterFrames), and repainted only when it changes. The header
// refresh also stores a title, a subtitle and a strip of up to five channels
// here.
// Thread: message thread.
class OledDisplay : public juce::Component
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

private:
    // One read of the provider; true while a chord shows or the text changed.
    bool tick();

    juce::String title, subtitle;
    std::vector<OledStripItem> items;
    int repaints = 0;
    juce::String chordText;
    std::unique_ptr<MeterFrames> frames;
};
