#pragma once

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace tavrelbench
{
// The engine's log lines (its worker pool's "NORD_MULTI" line and the like) go
// to standard error: standard output is left to what a script reads.
class StandardErrorLogger final : public juce::Logger
{
    void logMessage(const juce::String& message) override { std::fprintf(stderr, "%s\n", message.toRawUTF8()); }
};

// The main of a command-line tool that runs a fresh engine offline: settings
// and data folders of its own for this run (never the user's, removed
// afterwards), no display (no window is ever made), the engine's log on
// standard error and the framework initialised for this (the message) thread
// while `body` runs. Returns what `body` returns.
inline int runOfflineTool(const std::function<int()>& body)
{
    juce::TemporaryFile scratch;
    const auto home = scratch.getFile();
    home.createDirectory();
    for (const char* name : { "TAVRELDAW_QA_SETTINGS_DIR", "TAVRELDAW_QA_DATA_DIR" })
        ::setenv(name, home.getChildFile(name).getFullPathName().toRawUTF8(), 1);
    if (const char* d = std::getenv("DISPLAY"); d == nullptr || *d == 0)
        ::setenv("DISPLAY", ":65000", 1); // stay headless: no window is ever made

    int result = 0;
    StandardErrorLogger logger;
    juce::Logger::setCurrentLogger(&logger);
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = body();
    }
    juce::Logger::setCurrentLogger(nullptr);
    home.deleteRecursively();
    return result;
}
} // namespace tavrelbench
