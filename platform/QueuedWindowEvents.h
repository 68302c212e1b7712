#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The framework reads window-system events when its X connection's socket
// turns readable. Its own round trips on the message thread (the XSync that
// follows every window destruction, property reads, ...) can pull events off
// the socket into Xlib's queue first; nothing then wakes the loop for them
// until some later event happens to arrive. On a quiet screen that can be
// never: a window-manager close request read during the splash's removal
// stayed unanswered, and the program kept running.
//
// The pump looks at Xlib's queue (no I/O, no round trip) and hands what waits
// there to the framework's own X callback: on every frame of one of the
// program's windows (the framework's vertical-blank callback, which runs for
// each window anyway, so the look costs no wake-up of its own), and every
// 20 ms from a timer of its own only while there is no window to ride on.
// Thread: message thread only. Without an X connection it does nothing.
namespace tavrelplatform
{
class QueuedWindowEvents : private juce::Timer, private juce::ComponentListener
{
public:
    static constexpr int intervalMs = 20;

    QueuedWindowEvents();
    ~QueuedWindowEvents() override;

    // One look (the pump's body): true when events were waiting and were
    // handed on.
    static bool dispatchQueued();

    // Events waiting in Xlib's queue of the framework's connection (0
    // without one).
    static int queuedCount();

    // The pump rides on the frames of a window (it runs no timer).
    bool isOnWindowFrames() const noexcept { return frames != nullptr; }

private:
    void timerCallback() override;
    // Moves onto the frames of a window of the program, when one is up.
    void rideOnAWindow();
    // Back to the timer: the window went (or left the screen).
    void leaveWindow();
    void componentBeingDeleted(juce::Component&) override;
    void componentParentHierarchyChanged(juce::Component&) override;

    juce::Component* window = nullptr;
    std::unique_ptr<juce::VBlankAttachment> frames;
};
} // namespace tavrelplatform
