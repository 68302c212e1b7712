/*
 * Joins text and line end so that one write carries both.
 */
#include "app/StdoutLogger.h"

#include <cstdio>

void StdoutLogger::logMessage(const juce::String& message)
{
    const juce::String line = message + "\n";
    // The length is in bytes: "é" counts as two.
    std::fwrite(line.toRawUTF8(), 1, line.getNumBytesAsUTF8(), stdout);
    std::fflush(stdout);
}
