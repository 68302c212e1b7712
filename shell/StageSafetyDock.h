#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// The floating dock with the two stage safety buttons: "PANIC" cuts all sound
// at once, "Soltar notas" releases stuck notes without cutting the pad or the
// rest of the sound. Its timer looks 8 times a second whether anything around
// it moved, appeared or went away, and only then asks the owner to place it
// again: placing probes the whole window, which an idle window must not pay
// for. The dock stays on top, takes no keyboard focus and only its buttons
// take clicks. Thread: message thread.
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

    // A hash of where every visible component under root stands (the one
    // skipped, and what lies inside it, left out): equal hashes mean nothing
    // was shown, hidden, added, removed, moved or resized.
    static std::uint64_t layoutSignature(const juce::Component& root, const juce::Component* skipped);

    void resized() override;
    void timerCallback() override;

    juce::TextButton panicButton { "PANIC" }, releaseButton;

private:
    std::uint64_t lastLayout = 0;
    bool layoutSeen = false;
};
