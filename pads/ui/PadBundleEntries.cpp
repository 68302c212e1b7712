#include "pads/ui/PadBundleEntries.h"

namespace padbundle
{
int kindByName(const juce::String& name)
{
    const auto ext = name.fromLastOccurrenceOf(".", false, false).toLowerCase();
    if (!name.containsChar('.'))
        return 0;
    if (ext == "nsmp" || ext == "nsmp2")
        return 2;
    if (ext == "nsmp3")
        return 3;
    if (ext == "nsmp4")
        return 4;
    if (ext == "ns4p")
        return 5;
    if (ext == "ns4l")
        return 6;
    if (ext == "ns4y")
        return 7;
    return 0;
}

bool isBundle(const juce::File& file)
{
    juce::FileInputStream in(file);
    char magic[4] {};
    return in.openedOk() && in.read(magic, 4) == 4 && magic[0] == 'P' && magic[1] == 'K' && magic[2] == 3
           && magic[3] == 4;
}

std::vector<PadBundleEntry> listEntries(const juce::File& bundle)
{
    std::vector<PadBundleEntry> entries;
    if (!isBundle(bundle))
        return entries;
    juce::ZipFile zip(bundle);
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* e = zip.getEntry(i); e != nullptr && !e->isSymbolicLink && !e->filename.endsWithChar('/'))
            entries.push_back({ e->filename, {}, kindByName(e->filename) });
    return entries;
}
} // namespace padbundle
