#pragma once

#include "library/services/LibraryPack.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The resume journal of a pack install: one small file per pack in the
// "Libraries" folder (".install-resume-<id>.json") that names the pack version,
// the staging folder (".installing-<id>-<token>") and, per download part,
// whether it has been expanded into staging and with how many entries, files
// and bytes. Before every install the journal, the staging folder and the part
// files are reconciled: a journal of this pack version whose staging holds
// exactly what it records is taken over; anything else is discarded whole, so
// a resume never mixes two versions or a half-expanded part.
// Thread: the installer's; resumeFromJournal, cleanupBackups and
// discardInstallState run with libraryJournalLock() held by the caller.
namespace TavrelDAWServices
{
struct LibraryResumePart
{
    juce::String download_url;
    juce::String sha256; // lower case
    juce::int64 download_bytes = 0;
    bool extracted = false;
    int entry_count = 0;
    int file_count = 0;
    juce::int64 expanded_bytes = 0;

    bool isValid() const;
};

struct LibraryResumeJournal
{
    juce::String id;
    juce::String install_folder;
    juce::String staging_name;
    int target_version = 0;
    juce::int64 installed_bytes = 0;
    std::vector<LibraryResumePart> parts;

    bool isValid() const;
};

// "Libraries"/".install-resume-<id>.json".
juce::File resumeJournalFile(const juce::File& libraries, const LibraryPack& pack);
// False for an invalid record; otherwise whether the whole-file replacement worked.
bool writeResumeJournal(const juce::File& libraries, const LibraryResumeJournal& journal);
// Strict: whole numbers in bounds, "extracted" a boolean, "index" in order,
// a valid record, and the file named after the id inside.
bool readResumeJournal(const juce::File& file, LibraryResumeJournal& journal);

// Takes over a matching journal with its staging folder, or starts a new one.
// shouldExit: a cancel during the staging walk discards nothing.
juce::Result resumeFromJournal(const juce::File& libraries, const LibraryPack& pack,
                               const std::vector<LibraryPackPart>& parts, LibraryResumeJournal& journal,
                               juce::File& staging, const std::function<bool()>& shouldExit);
// Removes the pack's staging folders, part files and journal.
juce::Result discardInstallState(const juce::File& libraries, const LibraryPack& pack,
                                 const LibraryResumeJournal* journal);
// Restores (no install folder) or removes the single-name ".backup-<id>".
juce::Result cleanupBackups(const juce::File& libraries, const LibraryPack& pack);
juce::Result cleanupOldDownloadParts(const juce::File& libraries, const LibraryPack& pack);
juce::Result removeStalePartFiles(const juce::File& libraries, const LibraryPack& pack, int partCount);
// True when folder is gone afterwards; deletes only temporary children of
// libraries, without following symbolic links.
bool removeTemporaryLibraryFolder(const juce::File& libraries, const juce::File& folder);

// A new random 64-bit token in lower-case hexadecimal without leading zeros.
juce::String newLibraryToken();
} // namespace TavrelDAWServices
