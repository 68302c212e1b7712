#include "pads/ui/PadBundleEntries.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"

namespace padbundle
{
int kindByName(const juce::String& name)
{
    if (!name.containsChar('.'))
        return 0;
    const int kind = (int) tavreldaw::nord::detectNordFileKindByName(name);
    return kind >= 2 && kind <= 7 ? kind : 0;
}

bool isBundle(const juce::File& file)
{
    return file.existsAsFile() && tavreldaw::nord::detectNordFileKind(file) == tavreldaw::nord::NordFileKind::Bundle;
}

std::vector<PadBundleEntry> listEntries(const juce::File& bundle)
{
    std::vector<PadBundleEntry> entries;
    if (!isBundle(bundle))
        return entries;
    for (const auto& e : tavreldaw::nord::listBundleEntries(bundle))
        entries.push_back({ e.path, e.name, (int) e.kind });
    return entries;
}
} // namespace padbundle
