#pragma once

#include <juce_core/juce_core.h>

// The one process-wide lock that guards the graph slots' processor pointers and
// node ids and the clearing of the graph. Created on first use (function-local
// static), so it outlives every AudioHost. Lock order: the audio host's
// own lock first, then this one. The audio thread never takes it.
juce::CriticalSection& processWideGraphLock();
