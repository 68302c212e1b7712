#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A transparent layer over a view that has just opened under the pointer. The
// press that follows the one that opened the view (the second half of a
// double click on the opening button) lands on the view as the continuation
// of a click sequence the view never saw: a list row takes it as a double
// click and acts on whatever lies under the pointer, a button as a click.
// While it guards, the layer takes the presses at the spot of the press that
// opened the view (only a press there can continue its sequence) and lets
// every other press through: from the opening until the double-click time
// has passed since that press (or since the last press it took), when no
// press can continue such a sequence any more. Then it steps aside. A view
// opened without a recent press is not guarded at all.
// Its owner keeps it on top and over the whole view.
// Thread: message thread.
class OpeningPressGuard : public juce::Component, private juce::Timer
{
public:
    OpeningPressGuard();
    ~OpeningPressGuard() override;

    // The view has just opened: guards while the last press can still be continued.
    void arm();
    bool isGuarding() const noexcept { return guarding; }
    // Presses taken since the last arm().
    int takenPresses() const noexcept { return taken; }
    // Told of every press the layer takes, with the press's click count.
    std::function<void(int clicks)> onPressTaken;

    bool hitTest(int x, int y) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void timerCallback() override;
    void stepAside();

    juce::int64 guardUntilMs = 0; // wall-clock milliseconds, the clock of mouse event times
    juce::Point<float> openingPress; // on screen
    int taken = 0;
    bool guarding = false;
};
