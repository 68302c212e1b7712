#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The touch long press on a channel strip: a touch held 550 ms without moving
// more than 10 px opens the channel menu on release (the touch equivalent of
// the right button). The editor starts it for touch and pen presses only.
// Thread: message thread; the timer callback holds a weak reference to the
// tracker and the press serial, so a late one does nothing.
class LongPressTracker
{
public:
    static constexpr int holdMs = 550;
    static constexpr int slopPx = 10;

    // A touch pressed on `channel` at `position`: arms after holdMs.
    void touchDown(int channel, juce::Point<int> position);
    // Moving more than slopPx (rounded straight-line distance) cancels it.
    void drag(juce::Point<int> position);
    // The channel whose menu the release opens, or -1; the press ends.
    int release();

    int pendingChannel() const noexcept { return pendingPressChannel; }
    bool armed() const noexcept { return longPressArmed; }

private:
    void arm(int serial);

    int pendingPressChannel = -1;
    bool longPressArmed = false;
    int pressSerial = 0;
    juce::Point<int> pressPosition;

    JUCE_DECLARE_WEAK_REFERENCEABLE(LongPressTracker)
};
