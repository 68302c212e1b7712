#pragma once

#include "nord/memory/NordProgramEntry.h"
#include "nord/memory/ZipEntryInfo.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tavreldaw::nord
{
class NordLibraryResolver;
}

// What a backup of the program memory holds: exactly one program per bank
// position, the pianos and samples kept from an existing backup (the base
// backup), the pianos and samples of this computer that the programs use, and
// the "meta.xml" that marks the archive as a backup, in the order the writer
// (nord/memory/NordBackupArchive) puts them into the ".ns4b" file. Building a
// plan never changes a file: a program that moves to another bank is
// re-stamped in memory only.
//
// Thread contract: built on the message thread; shared by pointer with the
// save flow's dialogs and then copied (its entries) to the backup job.
struct NordBackupPlan
{
    // One archive entry; the first non-empty source decides its kind: a raw
    // copy of an entry of another archive (still compressed as it was), the
    // bytes of a file on disk, or bytes in memory.
    struct Entry
    {
        juce::String archiveName; // '/'-separated, no leading '/'
        juce::File sourceArchive;
        ZipEntryInfo sourceEntry;
        juce::File sourceFile;
        juce::MemoryBlock data;
    };

    std::vector<Entry> entries;
    juce::File baseBackup; // whose non-program entries are carried over; empty when none
    int programCount = 0;
    int soundCount = 0;              // piano and sample entries, carried over or added
    juce::StringArray missingSounds; // display names of used sounds this computer lacks
    juce::StringArray sourceFiles;   // every file the plan reads from (a backup must not overwrite one)
};

// Fills the plan (reset first) from the bank list's programs (in its order)
// and the memory's package files (at most 200, in the memory's order). False
// with the message for the user when the plan cannot be complete; the message
// is empty on success.
bool buildNordBackupPlan(const std::vector<NordProgramEntry>& programs, const juce::Array<juce::File>& packageFiles,
                         const tavreldaw::nord::NordLibraryResolver& resolver, NordBackupPlan& plan,
                         juce::String& message);

// The bytes of a program inside its package: the stored entry read straight,
// else (a compressed entry) through the bundle reader.
bool readPackagedProgram(const NordProgramEntry& program, const ZipEntryInfo& entry, juce::MemoryBlock& out);

// The "meta.xml" written when no existing backup gives one (221 bytes).
juce::String defaultNordBackupMeta();
