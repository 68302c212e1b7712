#pragma once

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace tavrelbench
{
// The main of a benchmark whose code needs the framework initialised for the
// message thread (components, timers, message-thread checks) and nothing else.
inline int runWithFramework(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace tavrelbench
