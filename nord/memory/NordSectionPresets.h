#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tavreldaw::nord
{
// One section preset (organ, piano or synth) that the preset browser offers:
// a loose file, or one entry of a backup or program bundle.
//
// Thread contract: a plain value, copied freely.
struct SectionPresetEntry
{
    juce::File file;        // the preset file, or the archive that holds it
    juce::String entryPath; // path inside the archive; empty for a plain file
    juce::String name;      // file name without its Nord extension, or the entry's name
    int bank = 0;           // bank named by the preset's header (0 when none)
    int position = 0;       // position named by the preset's header (0 when none)
};

// The section's presets (0 organ, 1 piano, 2 synth) found in `folders`, loose
// files first, then archive entries grouped by archive, each group by bank,
// position and name. An empty list when the folders hold none.
std::vector<SectionPresetEntry> listSectionPresets(const juce::Array<juce::File>& folders, int section);

// The bytes of one entry: the whole file, or the archive entry by its path;
// empty when it cannot be read.
juce::MemoryBlock readSectionPresetBytes(const SectionPresetEntry& entry);
} // namespace tavreldaw::nord
