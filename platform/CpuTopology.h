#pragma once

#include <juce_core/juce_core.h>

// How many CPUs of the machine's fastest class there are, for sizing the
// render worker pool. On Linux the CPUs are grouped by the capacity the kernel
// reports in <root>/cpuN/cpu_capacity and the CPUs of the highest capacity are
// counted; when no CPU reports a capacity, every online CPU counts (from
// <root>/online, else the framework's count).
// Thread contract: any thread; reads files, so never on the audio thread.
namespace tavrel::platform
{
int countFastCores(const juce::File& cpuRoot);
int countFastCores(); // /sys/devices/system/cpu

// Parses a CPU list such as "0-3,6,8-9" and returns how many CPUs it names (0 on
// a malformed list).
int countCpuList(const juce::String& list);
} // namespace tavrel::platform
