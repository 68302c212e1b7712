#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The main component's notice banner: a short "Aviso: " message centred at
// the top of an area of its owner, hidden again after 2600 ms.
// Thread: message thread only.
class NoticeBanner : public juce::Component, private juce::Timer
{
public:
    static constexpr int visibleMs = 2600;

    NoticeBanner();

    // Shows "Aviso: " + text at the top of `area` (in the parent's
    // coordinates) at the given UI scale (clamped to 0.44..1.4): height
    // round(46 x scale) within 30..46, font height 19 x scale within 13..19,
    // width the text's width + the height + 12, at most the area's width - 16
    // and at least 40, centred horizontally; made visible and brought to the front.
    void showScaledNotice(const juce::String& text, juce::Rectangle<int> area, float scale);

    const juce::String& getShownText() const noexcept { return shownText; }
    float getFontHeight() const noexcept { return fontHeight; }

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;

    juce::String shownText;
    float fontHeight = 19.0f;
};
