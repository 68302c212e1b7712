#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A pill-shaped message over the main window for 2.6 seconds (for example
// when the audio driver opened at another sample rate). It ignores the mouse,
// takes no focus, stays on top of its siblings and starts hidden.
// Thread: message thread.
class StageToast : public juce::Component, public juce::Timer
{
public:
    static constexpr int visibleMs = 2600;

    StageToast();

    juce::String message;
    float scale = 1.0f;

    // The toast's font at its scale: the live-stage skin's typeface 1 at
    // clamp(19 x scale, 13, 19) pt.
    juce::Font toastFont() const;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;
};

// Shows the message centred at the top of `area` (in the toast parent's
// coordinates) at the scale clamped to 0.44..1.4: height round(46 x scale)
// within 30..46, width the text's width + the height + 12, at most the
// area's width - 16 (and at least 40); restarts the 2.6-second timer.
void showScaledNotice(StageToast& toast, const juce::String& message, juce::Rectangle<int> area, float scale);
