#pragma once

#include <juce_core/juce_core.h>

// Writes each log line to standard output, followed by a line end, and
// flushes at once, so a test harness reading the pipe sees every line as it
// happens. Thread: any (the stream's own lock keeps lines whole).
class StdoutLogger : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override;
};
