#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A transparent layer over the console while learn mode is open. It marks
// the learn target with a pulsing frame and a label (a waiting text, or a
// result marked "✓ " or "! " for four seconds), lets clicks through to
// controls that handle learning themselves and to the header's learn
// controls, and takes every other click, offering the control under the
// pointer to the quick selection of a learn target. Each timer tick repaints
// only the old and new highlight regions; the timer runs only while something
// is shown.
// Thread: message thread only (the timer ticks there too).
class MidiLearnConsoleOverlay : public juce::Component, private juce::Timer
{
public:
    static constexpr int ticksPerSecond = 24;
    static constexpr juce::uint32 messageMs = 4000;

    MidiLearnConsoleOverlay();

    // The control under the pointer (or none), the pointer on the screen and in
    // the parent (the main component).
    std::function<void(juce::Component*, juce::Point<int> screen, juce::Point<int> inParent)> onSelectOnScreen;
    // True when a screen point lies on one of the owner's learn controls that is showing.
    std::function<bool(juce::Point<int> screen)> passThrough;

    // A target: a component (followed while it lives and shows) or, without
    // one, a rectangle in this overlay's coordinates; clears any message.
    void setTarget(juce::Component* component, const juce::String& name, juce::Rectangle<int> fallback = {});
    void flashMessage(const juce::String& text, bool success);
    void reset();
    void highlightTarget();

    juce::Component* getTarget() const { return target.getComponent(); }
    const juce::String& getTargetName() const noexcept { return targetName; }
    const juce::String& getMessage() const noexcept { return message; }
    bool isMessageSuccess() const noexcept { return messageSuccess; }
    bool isPulsing() const { return isTimerRunning(); }
    juce::Rectangle<int> getLastPaintedRegion() const noexcept { return lastPainted; }

    // The frame's target in overlay coordinates; empty when nothing is framed.
    juce::Rectangle<int> targetRectangle() const;
    juce::String labelText() const;
    // Where the label box goes for a target rectangle in an overlay of this size.
    static juce::Rectangle<int> labelBoxFor(juce::Rectangle<int> targetArea, juce::Rectangle<int> overlay, int textWidth);
    int labelTextWidth() const;

    void paint(juce::Graphics& g) override;
    bool hitTest(int x, int y) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void visibilityChanged() override;

private:
    void timerCallback() override;
    void startPulse();
    juce::Colour frameColour() const;

    bool hitTestGuard = false;
    juce::Rectangle<int> lastPainted;
    juce::Component::SafePointer<juce::Component> target;
    juce::String targetName;
    juce::Rectangle<int> fallback;
    bool messageSuccess = true;
    juce::String message;
    juce::uint32 messageDeadline = 0;
    float pulsePhase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiLearnConsoleOverlay)
};
