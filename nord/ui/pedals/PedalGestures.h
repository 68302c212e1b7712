#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a pointer drag does on either on-screen pedal.
namespace tavreldaw::nord::pedalgesture
{
// A knob's value change for a vertical drag of `dy` pixels (down is
// negative): the full range over 0.9 pedal units, at least 80 pixels;
// a quarter of it while Shift is held.
inline float knobDragChange(float dy, float unit, bool fine)
{
    const float change = -dy / juce::jmax(80.0f, 0.9f * unit);
    return fine ? change * 0.25f : change;
}

// The pedal's bounds when its body, at `atPress` when pressed, has been
// dragged by `offset`: no larger than `area` and kept inside it.
inline juce::Rectangle<int> bodyDragged(juce::Rectangle<int> atPress, juce::Point<int> offset,
                                        juce::Rectangle<int> area)
{
    auto r = atPress + offset;
    r.setSize(juce::jmin(r.getWidth(), area.getWidth()), juce::jmin(r.getHeight(), area.getHeight()));
    return r.constrainedWithin(area);
}
} // namespace tavreldaw::nord::pedalgesture
