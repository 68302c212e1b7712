#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The last-good copy beside each map file: always byte-identical to a main
// file that was complete and valid, so that a damaged main file can be put
// back from it. Thread: message thread.

// Copies the main file's exact bytes over the copy, but only when the main
// file reads stably and passes the strict root check.
bool refreshLastGoodCopy(const juce::File& mainFile, const juce::File& lastGoodFile, const juce::String& rootTag,
                         const juce::String& entryTag, const juce::String& altEntryTag);

// The main file's tree when it is valid; else the copy's tree when the copy is
// valid, after writing the copy's bytes over the main file (a failed repair
// write is ignored); else nothing. An unreadable file (not merely invalid)
// gives nothing at once.
std::unique_ptr<juce::XmlElement> loadMapWithLastGoodRepair(const juce::File& mainFile, const juce::File& lastGoodFile,
                                                            const juce::String& rootTag, const juce::String& entryTag,
                                                            const juce::String& altEntryTag);
