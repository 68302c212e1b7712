#pragma once

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace tavrelbench
{
// The main of a benchmark that builds the program's audio host: the framework
// initialised for the message thread, and the settings and data folders in a
// fresh temporary folder (removed afterwards) so no run reads or writes the
// user's own.
inline int runInSandbox(int argc, char** argv, const char* folderPrefix)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto dir = juce::File::createTempFile(folderPrefix);
    dir.createDirectory();
    ::setenv("TAVRELDAW_QA_SETTINGS_DIR", dir.getFullPathName().toRawUTF8(), 1);
    ::setenv("TAVRELDAW_QA_DATA_DIR", dir.getFullPathName().toRawUTF8(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dir.deleteRecursively();
    return 0;
}
} // namespace tavrelbench
