#pragma once

#include <juce_events/juce_events.h>

// The framework reads window-system events when its X connection's socket
// turns readable. Its own round trips on the message thread (the XSync that
// follows every window destruction, property reads, ...) can pull events off
// the socket into Xlib's queue first; nothing then wakes the loop for them
// until some later event happens to arrive. On a quiet screen that can be
// never: a window-manager close request read during the splash's removal
// stayed unanswered, and the program kept running.
//
// This timer looks at Xlib's queue every 20 ms (no I/O, no round trip) and
// hands what waits there to the framework's own X callback.
// Thread: message thread only. Without an X connection it does nothing.
namespace tavrelplatform
{
class QueuedWindowEvents : private juce::Timer
{
public:
    static constexpr int intervalMs = 20;

    QueuedWindowEvents() { startTimer(intervalMs); }
    ~QueuedWindowEvents() override { stopTimer(); }

    // One look (the timer's body): true when events were waiting and were
    // handed on.
    static bool dispatchQueued();

    // Events waiting in Xlib's queue of the framework's connection (0
    // without one).
    static int queuedCount();

private:
    void timerCallback() override { dispatchQueued(); }
};
} // namespace tavrelplatform
