#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The entries of a stage-keyboard bundle (a ZIP archive) that the pad's tone
// menu offers, with their display names and kinds, as the stage-keyboard
// formats library lists them.
// Thread: any (reads the file).
struct PadBundleEntry
{
    juce::String path;        // path inside the bundle
    juce::String displayName; // may be empty
    int kind = 0;             // stage-keyboard file kind: 2..4 samples, 5 program, 6 live set, 7 synth preset
};

namespace padbundle
{
// Kind by a file or entry name's extension (0 when not a pad-related kind).
int kindByName(const juce::String& name);
// True when the file starts with a ZIP signature.
bool isBundle(const juce::File& file);
// The entries in archive order; empty for an unreadable bundle.
std::vector<PadBundleEntry> listEntries(const juce::File& bundle);
} // namespace padbundle
