/*
 * Recognises a bundle from its first four bytes together with its extension, then copies the
 * formats library's listing into plain entries whose kind is an int.
 */
#include "pads/ui/PadBundleEntries.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"

namespace padbundle
{
int kindByName(const juce::String& name)
{
    return (int) tavreldaw::nord::detectNordFileKindByName(name);
}

bool isBundle(const juce::File& file)
{
    juce::FileInputStream in(file);
    char head[4] {};
    // A file shorter than four bytes fails the read and so does not count as a bundle.
    return in.openedOk() && in.read(head, 4) == 4
           && tavreldaw::nord::classifyNordFileData(head, 4, file.getFileExtension())
                  == tavreldaw::nord::NordFileKind::Bundle;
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
