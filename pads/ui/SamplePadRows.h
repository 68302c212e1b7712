#pragma once

#include "engine/sources/TimbreEntry.h"

#include <vector>

class ChannelSourceTable;

// The library side of the sample-pad list: which library sounds are pads,
// the import entry that ends the list, and the channel the page opens on.
// Thread: any (pure), except firstPadLikeChannel (message thread, sound lock).
namespace samplepadrows
{
// The category that marks the import entry.
const juce::String& importCategory();
TimbreEntry makeImportEntry();
bool isImportEntry(const TimbreEntry& e);

// The second label of a row (the library or bundle it came from).
inline const juce::String& secondLabel(const TimbreEntry& e)
{
    return e.pack;
}

// The pads of the engine's timbre list, in list order: pad or ambience
// category or a pad word in the name and label, at least one path, each
// label + name once.
std::vector<TimbreEntry> libraryPads(const std::vector<TimbreEntry>& timbres);

// Whether a row stands for a stage-keyboard file just imported as `name` (the
// file name without its extension) and described as `description`: its title
// is the name, or its first file is that file under the same description (any
// description when none was given). The import row never stands for a file.
bool standsForImportedFile(const TimbreEntry& row, const juce::String& rowKey, const juce::File& file,
                           const juce::String& description, const juce::String& name);

// The first channel 0..13 whose sound is pad-like; 0 when none is.
int firstPadLikeChannel(const ChannelSourceTable& sources);
} // namespace samplepadrows
