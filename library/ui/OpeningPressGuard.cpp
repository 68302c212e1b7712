#include "library/ui/OpeningPressGuard.h"

OpeningPressGuard::OpeningPressGuard()
{
    setInterceptsMouseClicks(true, false);
    setOpaque(false);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
}

OpeningPressGuard::~OpeningPressGuard() { stopTimer(); }

void OpeningPressGuard::arm()
{
    const auto now = juce::Time::currentTimeMillis();
    const auto window = (juce::int64) juce::MouseEvent::getDoubleClickTimeout();
    const auto& source = juce::Desktop::getInstance().getMainMouseSource();
    const auto lastPress = source.getLastMouseDownTime().toMilliseconds();
    openingPress = source.getLastMouseDownPosition();
    taken = 0;
    // A press can only count as the next click of one at most the
    // double-click time before it. The press that opened the view went down
    // at least a short hold before the release that opened it, which bounds
    // the guard from the opening whatever the event clock's offset.
    constexpr juce::int64 shortestHoldMs = 40;
    guardUntilMs = juce::jlimit(now, now + window - shortestHoldMs, lastPress + window);
    if (guardUntilMs <= now)
    {
        stepAside();
        return;
    }
    guarding = true;
    setVisible(true);
    toFront(false);
    startTimer(20);
}

bool OpeningPressGuard::hitTest(int x, int y)
{
    // The framework counts a press as the next click of another only within
    // a few pixels of it (8 for a mouse, 25 for a touch).
    constexpr float samePlace = 25.0f;
    return guarding && localPointToGlobal(juce::Point<int>(x, y)).toFloat().getDistanceFrom(openingPress) <= samePlace;
}

void OpeningPressGuard::mouseDown(const juce::MouseEvent& e)
{
    // Taken on a press: the next one within the double-click time would continue it.
    guardUntilMs = juce::jmax(guardUntilMs,
                              juce::Time::currentTimeMillis() + (juce::int64) juce::MouseEvent::getDoubleClickTimeout());
    ++taken;
    if (onPressTaken)
        onPressTaken(e.getNumberOfClicks());
}

void OpeningPressGuard::mouseUp(const juce::MouseEvent&) {}

void OpeningPressGuard::mouseDoubleClick(const juce::MouseEvent&) {}

void OpeningPressGuard::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

void OpeningPressGuard::timerCallback()
{
    if (juce::Time::currentTimeMillis() < guardUntilMs || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;
    stepAside();
}

void OpeningPressGuard::stepAside()
{
    stopTimer();
    guarding = false;
    setVisible(false);
}
