#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Real-time scheduling of the render workers. A worker runs at the priority of
// the audio thread that hands it work, never above: a worker above the audio
// client's own thread (JACK gives its clients a low real-time priority) would
// take the core from the server and the other clients in the middle of their
// cycle. Not below either: the audio thread waits for the workers, and a
// waiting thread of higher priority would keep a worker on its core from
// running. An audio thread without real-time scheduling gives workers the
// normal policy.
//
// Asking for a policy can be refused (no privilege, a container without the
// capability): that is logged once per request and never treated as an
// error; the thread keeps running at the priority it has.
// Thread contract: audioThreadPriority on the audio thread (once per start of
// the workers, it asks the system); tryRealtimePriority by a worker on itself.
namespace tavrel::engine::detail
{
// Replaceable for tests: returns 0 on success or an errno value; priority 0
// asks for the normal policy.
using SchedulerSetter = int (*)(int priority);
void setSchedulerSetterForTesting(SchedulerSetter setter) noexcept;
// Replaceable for tests: the calling thread's real-time priority, 0 when it
// runs under the normal policy.
using SchedulerReader = int (*)();
void setSchedulerReaderForTesting(SchedulerReader reader) noexcept;

// The calling thread's real-time priority (FIFO or round-robin), 0 when none.
int audioThreadPriority();

// Puts the calling thread at `priority` under the FIFO policy, or back under
// the normal policy for 0. True when a real-time policy was granted.
bool tryRealtimePriority(const juce::String& threadName, int priority);

// Counters for diagnostics and tests.
int realtimeGrantedCount() noexcept;
int realtimeRefusedCount() noexcept;
} // namespace tavrel::engine::detail
