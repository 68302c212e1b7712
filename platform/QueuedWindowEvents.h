#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The framework reads window-system events when its X connection's socket
// turns readable. Its own round trips on the message thread (the XSync that
// follows every window destruction, property reads, ...) can pull events off
// the socket into Xlib's queue first; nothing then wakes the loop for them
// until some later event happens to arrive. On a quiet screen that can be
// never: a window-manager close request read during the splash's removal
// stayed unanswered, and the program kept running.
//
// While a pump exists, the framework's message loop looks at Xlib's queue
// (no I/O, no round trip) each time it runs out of work, before it sleeps,
// and hands what waits there to the framework's own X callback. Since only
// the message thread's own calls can strand events there, that look catches
// every one without a timer or a window's frames to ride on: an idle program
// wakes for nothing.
// Thread: message thread only; one pump at a time. Without an X connection
// it does nothing.
namespace tavrelplatform
{
class QueuedWindowEvents
{
public:
    QueuedWindowEvents();
    ~QueuedWindowEvents();
    QueuedWindowEvents(const QueuedWindowEvents&) = delete;
    QueuedWindowEvents& operator=(const QueuedWindowEvents&) = delete;

    // One look (the pump's body): true when events were waiting and were
    // handed on.
    static bool dispatchQueued();

    // Events waiting in Xlib's queue of the framework's connection (0
    // without one).
    static int queuedCount();
};
} // namespace tavrelplatform
