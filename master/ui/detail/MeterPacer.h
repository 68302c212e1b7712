#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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

// Calls `tick` on the frames of the component's window, paced as above,
// while the meter moves. `tick` answers whether it still does: false once the
// meter rests (nothing shown, nothing coming in). A resting meter lets go of
// its window's frames, so that an idle window's frame timer can stop (the
// window wakes the program for nothing), and is looked at restLooksPerSecond
// times a second by one timer shared by every resting meter; the look that
// finds the meter moving again (its tick answers true) puts it back on the
// frames. A meter that starts moving shows within 1/restLooksPerSecond s.
class MeterFrames
{
public:
    static constexpr int restLooksPerSecond = 10;

    MeterFrames(juce::Component& meter, std::function<bool()> tick);
    ~MeterFrames();
    MeterFrames(const MeterFrames&) = delete;
    MeterFrames& operator=(const MeterFrames&) = delete;

    bool isResting() const noexcept { return frames == nullptr; }

private:
    // The one timer that looks at every resting meter.
    class RestingMeters;
    void onFrame();
    void look();
    void rest();
    void wake();

    juce::Component& meter;
    MeterPacer pacer;
    std::function<bool()> tick;
    std::unique_ptr<juce::VBlankAttachment> frames;
};
