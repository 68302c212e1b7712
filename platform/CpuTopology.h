#pragma once

#include <juce_core/juce_core.h>

// How many cores of the machine's fastest class there are, for sizing the
// render worker pool. On Linux the CPUs are grouped by the capacity the kernel
// reports in <root>/cpuN/cpu_capacity; of the CPUs of the highest capacity,
// the hardware threads of one core (the same topology/core_cpus_list, or
// thread_siblings_list on older kernels) count once, since a sibling thread
// adds no render throughput. When no CPU reports a capacity the answer is 0
// (unknown), and the caller decides what to fall back to.
// Thread contract: any thread; reads files, so never on the audio thread.
namespace tavrel::platform
{
int countFastCores(const juce::File& cpuRoot);
int countFastCores(); // /sys/devices/system/cpu
} // namespace tavrel::platform
