#pragma once

namespace juce
{
class Component;
}

// A window's paints settled: the display has taken every paint the window
// sent it (an X shared-memory paint counts as pending until the server says
// it is done; meanwhile the framework holds back the window's queued
// repaints), and then whatever was still queued is drawn at once. On a busy
// machine the server can take longer than any quiet spell a test would wait,
// so "no paint for a while" does not mean "nothing queued". False when the
// window has no peer or the display did not take its paints within the time.
// Thread: the message thread (the test's).
namespace tavreltest
{
bool flushWindowPaints(juce::Component& window, int timeoutMs);

// Asks for the input focus until the window has it, as a player brings the
// window to the front before using it: key events reach only a focused window,
// and an open menu closes itself when no window of the program has the focus.
// A bare display server gives it only once the window is mapped, and a loaded
// machine can take seconds. False when the time ran out or there is no peer.
bool holdFocus(juce::Component& window, int timeoutMs = 15000);
} // namespace tavreltest
