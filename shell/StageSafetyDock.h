#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The floating dock with the two stage safety buttons, PANIC and "Soltar
// notas". Thread: message thread.
class StageSafetyDock : public juce::Component
{
public:
    StageSafetyDock();

    std::function<void()> onPanic, onReleaseNotes, onPlaceAgain;

    void resized() override;
    void paint(juce::Graphics&) override;

    juce::TextButton panicButton { "PANIC" }, releaseButton;
};
