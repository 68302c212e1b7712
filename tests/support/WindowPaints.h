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
} // namespace tavreltest
