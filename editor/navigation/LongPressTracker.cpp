/*
 * Follows one touch at a time: the press starts a delayed call, movement can cancel it, and the
 * release reports the channel only if that call armed it first.
 */
#include "editor/navigation/LongPressTracker.h"

#include <cmath>

void LongPressTracker::touchDown(int channel, juce::Point<int> position)
{
    pendingPressChannel = channel;
    longPressArmed = false;
    pressPosition = position;
    const int serial = ++pressSerial;
    juce::WeakReference<LongPressTracker> weak(this);
    juce::Timer::callAfterDelay(holdMs, [weak, serial] {
        if (weak != nullptr)
            weak->arm(serial);
    });
}

void LongPressTracker::arm(int serial)
{
    if (pendingPressChannel >= 0 && pressSerial == serial)
        longPressArmed = true;
}

void LongPressTracker::drag(juce::Point<int> position)
{
    if (pendingPressChannel < 0)
        return;
    // A move of (10, 3) measures 10.44, rounds to 10 and holds; (10, 4) measures 10.77 and
    // cancels.
    if ((int) std::lround(pressPosition.getDistanceFrom(position)) > slopPx)
        pendingPressChannel = -1;
}

int LongPressTracker::release()
{
    const int channel = std::exchange(pendingPressChannel, -1);
    return channel >= 0 && longPressArmed ? channel : -1;
}
