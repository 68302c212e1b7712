#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A release that ends a tap: the pointer moved at most 3 pixels since the press
// and its source reports neither a long press nor a drag. Docks, sheets and bars
// act only on taps, so a finger that scrolls or drags does not press them.
inline bool isTapRelease(const juce::MouseEvent& e)
{
    const int distance = (int) e.mouseDownPosition.getDistanceFrom(e.position);
    return distance <= 3 && !e.source.isLongPressOrDrag();
}
