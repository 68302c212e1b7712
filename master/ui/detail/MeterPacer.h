#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The beat of a meter: 45 ticks a second on average, taken from the frames of
// the meter's window (the framework's vertical-blank callback, which runs for
// every window anyway) rather than from a timer of its own. A timer per meter
// woke the program once per meter per tick, even with no sound at all (a
// console page shows eight meters); on the window's frames the meters cost
// no wake-up of their own, and a meter in no window costs nothing.
//
// Frames come 60 or 100 times a second; a tick is due whenever 1/45 s has
// gathered since the last one, so the ticks average 45 a second and the
// ballistics counted in ticks keep their times.
//
// Thread contract: message thread only.
class MeterPacer
{
public:
    static constexpr int ticksPerSecond = 45;
    static constexpr double tickMs = 1000.0 / ticksPerSecond;

    // Whether a tick is due at this time (milliseconds, any steady clock).
    bool due(double nowMs) noexcept;

private:
    double lastMs = -1.0;
    double gathered = 0.0;
};

// Calls `tick` on the frames of the component's window, paced as above.
class MeterFrames
{
public:
    MeterFrames(juce::Component& meter, std::function<void()> tick);

private:
    MeterPacer pacer;
    std::function<void()> tick;
    juce::VBlankAttachment frames;
};
