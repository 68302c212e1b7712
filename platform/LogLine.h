#pragma once

#include <juce_core/juce_core.h>

namespace tavrel::logging
{
// One line to the program's log (the file logger the application installs).
// Message or worker threads only: never the audio thread.
inline void logLine(const juce::String& line) { juce::Logger::writeToLog(line); }
} // namespace tavrel::logging
