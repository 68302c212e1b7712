#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tavreldaw::nord
{
// One loadable stage-keyboard sound of the overlay's catalogue list: a loose
// file or an entry inside a bundle. A plain value.
struct NordCatalogueEntry
{
    juce::File file;
    juce::String innerPath; // empty for a loose file
    juce::String name;
    juce::String detail;
    juce::String group;
    int order = 0;
    int sizeRank = 0; // larger first
};

// The catalogue of one channel: the entries of the bundle it plays from
// (`contentPath`, when that names a bundle), then the loose pianos
// (`sampleMode` false) or the loose samples found up to three folders deep
// under `dataFolders` (at most 500 files), sorted by order, name (natural,
// ignoring case) and size rank. Pianos are kept once per name, the better file
// in the place of the first one found.
// Thread: any thread but the audio thread (it reads files).
std::vector<NordCatalogueEntry> buildNordCatalogue(bool sampleMode, const juce::String& contentPath,
                                                   const juce::Array<juce::File>& dataFolders);
} // namespace tavreldaw::nord
