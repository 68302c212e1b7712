#pragma once

#include <juce_core/juce_core.h>

// A map file written by a newer version of the program (root "schema" above
// 1) is neither used nor overwritten: this version understands schema 1 only,
// and replacing the file would throw away what the newer version stored.
// A file that cannot be read strictly is not "newer" (it is damaged, and the
// restores deal with it). Thread: message thread.

// The file reads strictly within the map limits, its root is rootTag and its
// integer "schema" (1 when absent) is above 1.
bool fileHasFutureSchema(const juce::String& rootTag, const juce::File& file);

// The CC map, its ".last-good" copy, the note map and its copy, in that order,
// stopping at the first newer file.
bool hasFutureMidiMapSchema(const juce::File& ccMapFile, const juce::File& noteMapFile);

// The sibling "<name>.last-good" of a map file.
juce::File lastGoodFileFor(const juce::File& mapFile);
