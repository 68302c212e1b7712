#pragma once

#include <juce_core/juce_core.h>

// In a scanner worker, a fatal signal (segfault, abort, bus error, illegal
// instruction, arithmetic fault) writes the signal and a backtrace to the
// current request's "<token>.crash.txt" in the report folder before the
// process dies, so the coordinator's report carries the stack of the crash.
// Thread: arm and disarm from the thread that runs requests; the handler runs
// on whatever thread crashed and only uses async-signal-safe calls.
namespace TavrelDAWPluginScan
{
// Installs the handlers (once per process).
void installWorkerCrashHandler();
// The file the next crash is written to; an empty file name disarms.
void armWorkerCrashText(const juce::File& file);
} // namespace TavrelDAWPluginScan
