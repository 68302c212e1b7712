#pragma once

#include <juce_core/juce_core.h>

// Copies a file the program cannot use aside, as "<name>.corrupt-<ms counter>"
// in the same folder (with "_2", "_3" ... when that name is taken), before
// anything may replace it. The damaged file itself is never moved, changed or
// deleted, and a copy that cannot be made is only reported: the user's bytes
// are kept either way. Logs one line through juce::Logger.
// Thread: message thread.
void quarantineUnreadableFile(const juce::File& file, const juce::String& label);

// The name the next quarantine copy of file would get.
juce::File nextQuarantineFile(const juce::File& file);
