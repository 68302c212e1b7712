#pragma once

#include <juce_core/juce_core.h>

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
} // namespace tavreldaw::nord
