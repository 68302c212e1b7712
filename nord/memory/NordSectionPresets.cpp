// Finding section presets for the preset browser: loose files in the Nord
// folders and the matching entries of backups and bundles.
#include "nord/memory/NordSectionPresets.h"

namespace tavreldaw::nord
{
std::vector<SectionPresetEntry> listSectionPresets(const juce::Array<juce::File>&, int)
{
    return {};
}

juce::MemoryBlock readSectionPresetBytes(const SectionPresetEntry&)
{
    return {};
}
} // namespace tavreldaw::nord
