#pragma once

#include "library/services/LibraryPack.h"
#include "library/services/ResumeJournal.h"

#include <juce_core/juce_core.h>

#include <functional>

// The expansion of a pack's ZIP parts into its staging folder. Before a byte
// of a part is written, every entry is checked (path, kind, declared size) and
// the running totals of the whole pack (with the parts the journal already
// records) against the pack's declared entry and byte limits; the entries are
// then expanded one by one (SafeZipExtract.h) and the part is recorded in the
// resume journal. After the last part, and whenever an install resumes, the
// staging walk proves the folder holds only plain files and folders within
// the limits.
// Thread: the installer's, outside libraryJournalLock (only this installer
// touches its pack's staging and journal while it holds the pack).
namespace TavrelDAWServices
{
struct ZipEntryStats
{
    int entryCount = 0;
    int fileCount = 0;
    juce::int64 expandedBytes = 0;
};

struct StagingStats
{
    int fileCount = 0;
    juce::int64 byteTotal = 0;
};

// What a part's expansion needs of the installer: its pack, its exit request
// and its progress report (part fraction 0..1, text).
struct PackInstallContext
{
    const LibraryPack& pack;
    std::function<bool()> shouldExit;
    std::function<void(double, const juce::String&)> reportPart;
};

// Reads only the central directory.
juce::Result validatePartEntries(const PackInstallContext& context, const juce::File& partFile,
                                 const juce::File& staging, const LibraryResumeJournal& journal, ZipEntryStats& stats);
// Validates, expands, records the part in the journal and deletes the part file.
// refused, when given, tells whether a failure came from the part's own bytes
// (a rule of the pack broken, not a cancel, the disk or the space): such a
// part, downloaded again with the same digest, fails the same way.
juce::Result extractPart(const PackInstallContext& context, const juce::File& libraries, const juce::File& partFile,
                         const juce::File& staging, LibraryResumeJournal& journal, int partIndex,
                         bool* refused = nullptr);
// Files (the top-level marker excluded) and their bytes; links refused.
juce::Result validateStaging(const juce::File& staging, const LibraryPack& pack,
                             const std::function<bool()>& shouldExit, StagingStats& stats);

// The marker file name of an installed pack (top level of its folder).
constexpr const char* kLibraryMarkerName = ".tavreldaw-library.json";
} // namespace TavrelDAWServices
