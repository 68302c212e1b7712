#pragma once

#include "library/TimbrePickerModel.h"
#include "library/services/LibraryPack.h"
#include "library/services/PublishedManifest.h"
#include "library/services/TimbreCatalog.h"

#include <juce_core/juce_core.h>

#include <vector>

// The sounds the timbre picker offers for download: single catalog timbres
// not installed yet ("Timbres para baixar") and whole packs missing or out of
// date ("Bibliotecas completas"), and the rules of their download rows (when a
// download asks first, how a progress report reads on a row).
// Thread: pure functions apart from the file reads named; any thread.
namespace downloadabletimbres
{
// Ids of the rows: 800000 + the position of the row's target in the target list.
constexpr int kBaseId = 800000;
// Downloads of at least these sizes ask before they start.
constexpr juce::int64 kTimbreConfirmBytes = 83886080; // 80 MiB
constexpr juce::int64 kPackConfirmBytes = 104857600;  // 100 MiB
// Progress texts longer than this show as a percentage on the row.
constexpr int kMaxProgressTextLength = 18;

struct Lists
{
    std::vector<TimbrePickerEntry> entries;
    juce::StringArray targets;                                // "timbre:" + catalog id, or a pack id
    std::vector<TavrelDAWServices::LibraryPack> offeredPacks; // manifest order
};

// What the rows are built from.
struct Sources
{
    const TavrelDAWTimbreCatalog::TimbreCatalog* catalog = nullptr; // none: no catalog timbres
    juce::StringArray importedSampleNames;                          // see loadImportedSampleNames
    bool nordPianoFilesPresent = false;
    TavrelDAWServices::PublishedManifest manifest; // not valid: no packs
};

// Appends the catalog timbres, then the packs, to lists (ids follow the targets already there).
void build(const Sources& sources, Lists& lists);

// The names (without extension) of the non-empty "*.flac;*.wav;*.aif;*.aiff"
// files of the main library's shared "Imported" folder (not recursive).
juce::StringArray loadImportedSampleNames();

// A catalog timbre counts as installed (no install running in its folder, and
// its marker, or enough matching files in the shared "Imported" folder).
bool isCatalogTimbreInstalled(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry,
                              const juce::StringArray& importedSampleNames);
// A sample file (name without extension) belongs to the entry.
bool ownsSampleName(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry, const juce::String& name);

// Whether a download of this size asks before it starts (packs and single timbres differ).
inline bool asksBeforeDownload(bool isPack, juce::int64 downloadBytes)
{
    return downloadBytes >= (isPack ? kPackConfirmBytes : kTimbreConfirmBytes);
}

// The text a row shows for a progress report.
juce::String progressText(float fraction, const juce::String& text);

// The display name and description of a pack row.
juce::String packTitle(const TavrelDAWServices::LibraryPack& pack);
juce::String packSubtitle(const TavrelDAWServices::LibraryPack& pack);

// The cached timbre catalog of data folder / "Services" (not ok when missing).
TavrelDAWTimbreCatalog::TimbreCatalog loadCachedTimbreCatalog();
} // namespace downloadabletimbres
