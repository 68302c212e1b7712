#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Asks the operating system to run the calling thread under the real-time FIFO
// policy. Refusal (no privilege, a container without the capability) is logged
// once per thread and never treated as an error: the thread keeps running at
// the priority it has.
// Thread contract: called by a worker thread on itself, at the start of its run.
namespace tavrel::engine::detail
{
// Replaceable for tests: returns 0 on success or an errno value.
using SchedulerSetter = int (*)(int priority);
void setSchedulerSetterForTesting(SchedulerSetter setter) noexcept;

// True when the policy was granted.
bool tryRealtimePriority(const juce::String& threadName);

// Counters for diagnostics and tests.
int realtimeGrantedCount() noexcept;
int realtimeRefusedCount() noexcept;
} // namespace tavrel::engine::detail
