// Finding section presets for the preset browser: loose files in the Nord
// folders and the matching entries of backups and bundles.
#include "nord/memory/NordSectionPresets.h"
#include "platform/OutsideBytesFile.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/memory/NordProgramMemory.h"
#include "platform/OutsideBytes.h"

#include <algorithm>

namespace tavreldaw::nord
{
namespace
{
constexpr int kFileLimit = 4000;
constexpr int kArchiveLimit = 200;
constexpr int kScanDepth = 3;

const char* wildcardOf(int section)
{
    return section == 0 ? "*.ns4o" : section == 1 ? "*.ns4n" : "*.ns4y";
}

NordFileKind kindOf(int section)
{
    return section == 0   ? NordFileKind::OrganPreset
           : section == 1 ? NordFileKind::PianoPreset
                          : NordFileKind::SynthPreset;
}

// Bank and position from a preset's own header: the little-endian words at 12
// and 14 after the "CBIN" magic; 0 and 0 for anything else.
void readHeaderSlot(const juce::File& file, SectionPresetEntry& entry)
{
    tavrel::outside::RegularFileInput in(file);
    if (!in.openedOk())
        return;
    std::uint8_t head[48] {};
    if (in.read(head, (int) sizeof(head)) != (int) sizeof(head))
        return;
    if (head[0] != 'C' || head[1] != 'B' || head[2] != 'I' || head[3] != 'N')
        return;
    entry.bank = (int) (head[12] | (head[13] << 8));
    entry.position = (int) (head[14] | (head[15] << 8));
}

// Loose files first; archive entries grouped by archive name; then bank,
// position and name.
bool listedBefore(const SectionPresetEntry& a, const SectionPresetEntry& b)
{
    const bool aArchive = a.entryPath.isNotEmpty(), bArchive = b.entryPath.isNotEmpty();
    if (aArchive != bArchive)
        return !aArchive;
    if (aArchive && a.file != b.file)
    {
        const int byArchive = a.file.getFileName().compareNatural(b.file.getFileName(), false);
        if (byArchive != 0)
            return byArchive < 0;
    }
    if (a.bank != b.bank)
        return a.bank < b.bank;
    if (a.position != b.position)
        return a.position < b.position;
    return a.name.compareNatural(b.name, false) < 0;
}
} // namespace

std::vector<SectionPresetEntry> listSectionPresets(const juce::Array<juce::File>& folders, int section)
{
    std::vector<SectionPresetEntry> list;
    section = juce::jlimit(0, 2, section);
    for (const auto& file : NordProgramMemory::mapNameList(folders, wildcardOf(section), kScanDepth, kFileLimit))
    {
        SectionPresetEntry e;
        e.file = file;
        e.name = stripNordFileExtension(file.getFileName()).trim();
        readHeaderSlot(file, e);
        list.push_back(std::move(e));
    }
    const auto wanted = kindOf(section);
    for (const auto& archive :
         NordProgramMemory::mapNameList(folders, "*.ns4b;*.ns4pbundle", kScanDepth, kArchiveLimit))
        for (const auto& entry : listBundleEntries(archive))
        {
            if (entry.kind != wanted)
                continue;
            SectionPresetEntry e;
            e.file = archive;
            e.entryPath = entry.path;
            e.name = entry.name;
            e.bank = std::max(0, (int) entry.wordA);
            e.position = std::max(0, (int) entry.wordB);
            list.push_back(std::move(e));
        }
    std::stable_sort(list.begin(), list.end(), listedBefore);
    return list;
}

juce::MemoryBlock readSectionPresetBytes(const SectionPresetEntry& entry)
{
    // A preset is a few kilobytes, as a program is: a file or an entry that
    // holds more is no preset and is not read.
    juce::MemoryBlock bytes;
    if (entry.entryPath.isEmpty())
    {
        tavrel::outside::readFile(entry.file, kStage4MaxFileBytes, bytes);
        return bytes;
    }
    NordBundleArchive archive;
    if (!archive.open(entry.file) || !archive.readEntryByPath(entry.entryPath, bytes, kStage4MaxFileBytes))
        bytes.reset();
    return bytes;
}
} // namespace tavreldaw::nord
