#pragma once

// A window of its own for the on-screen pedals' tests: real mouse events go in
// through its peer, as the windowing system delivers them.
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pedaltest
{
struct PedalWindow
{
    juce::Component content;
    juce::int64 time = juce::Time::currentTimeMillis();

    explicit PedalWindow(juce::Component& child, juce::Rectangle<int> childBounds, int width = 900, int height = 640)
    {
        tavreltest::ensureDisplay();
        content.setOpaque(true);
        content.setBounds(0, 0, width, height);
        content.addAndMakeVisible(child);
        child.setBounds(childBounds);
        content.addToDesktop(0);
        content.setVisible(true);
        tavreltest::pumpFor(30);
    }
    ~PedalWindow() { content.removeFromDesktop(); }

    void send(juce::Point<float> at, juce::ModifierKeys mods)
    {
        content.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
        time += 20;
    }
    static juce::ModifierKeys left(juce::ModifierKeys held = {})
    {
        return held.withFlags(juce::ModifierKeys::leftButtonModifier);
    }
    void press(juce::Point<float> at, juce::ModifierKeys held = {})
    {
        juce::ModifierKeys::currentModifiers = held;
        send(at, held);
        send(at, left(held));
    }
    void moveHeld(juce::Point<float> to, juce::ModifierKeys held = {}) { send(to, left(held)); }
    void release(juce::Point<float> at, juce::ModifierKeys held = {})
    {
        send(at, held);
        juce::ModifierKeys::currentModifiers = {};
        time += 1000; // the next click is not a double click
    }
    void click(juce::Point<float> at)
    {
        press(at);
        release(at);
    }
    void doubleClick(juce::Point<float> at)
    {
        send(at, {});
        send(at, left());
        send(at, {});
        send(at, left());
        send(at, {});
        time += 1000;
    }
    // A drag in steps, the button held all the way, released at the end.
    void drag(juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys held = {})
    {
        press(from, held);
        for (int i = 1; i <= 5; ++i)
            moveHeld(from + (to - from) * (float) i / 5.0f, held);
        release(to, held);
    }
    void wheel(juce::Point<float> at, float deltaY)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        content.getPeer()->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at, time, w);
        time += 20;
    }
    // A point of a child in the window's coordinates.
    juce::Point<float> at(const juce::Component& child, juce::Point<float> local) const
    {
        return content.getLocalPoint(&child, local);
    }
};
} // namespace pedaltest
