#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The floating dock with the two stage safety buttons: "PANIC" cuts all sound
// at once, "Soltar notas" releases stuck notes without cutting the pad or the
// rest of the sound. Its timer asks the owner 8 times a second to re-check
// where the dock stands. The dock stays on top, takes no keyboard focus and
// only its buttons take clicks. Thread: message thread.
class StageSafetyDock : public juce::Component, private juce::Timer
{
public:
    StageSafetyDock();
    ~StageSafetyDock() override;

    std::function<void()> onPanic, onReleaseNotes, onTick;

    // Above 0 it replaces the size-derived scale of the buttons and selects
    // their stacked style (the navigation rail); lay out again after a change.
    double uiScale = 0.0;

    struct ButtonLayout
    {
        juce::Rectangle<int> panic, release;
    };
    // PANIC and the release button in a rectangle: one row (PANIC alone when
    // narrower than 190) unless 64..189 wide with room for two rows.
    static ButtonLayout layoutSafetyButtons(juce::Rectangle<int> area);

    void resized() override;
    void timerCallback() override;

    juce::TextButton panicButton { "PANIC" }, releaseButton;
};
