#pragma once

#include "nord/memory/NordBackupPlan.h"
#include "nord/memory/ZipEntryInfo.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

// The backup archive (".ns4b") as the stage keyboard's own manager software
// reads it: a ZIP file of local headers and data, then the central directory
// and its end record, with no data descriptors, extra fields, comments,
// encryption or Zip64 records. Entries are never recompressed: raw copies move
// another archive's compressed bytes as they are, files and memory blocks are
// stored. The checksums come from zlib.
//
// Archives read here come from the user's disk and may be hostile or damaged:
// the directory reader refuses Zip64, damaged directories, names that are not
// UTF-8, unsafe names (a ".." component, an absolute path), symbolic links,
// repeated names and sizes that cannot be true; the raw copy, the stored-entry
// reader and verifyZipEntryData check every entry's data against its CRC-32 and
// size. A refused source fails the whole backup and nothing but the writer's
// own temporary file is ever written. Importing a backup applies these same
// rules (NordImport), so a file the memory took is one a backup can copy.
//
// Thread contract: no shared state. The writer runs on the backup job's thread
// with a private copy of the entries; progress is its only link to others.
// Messages are Portuguese, for the user.

// One entry as the writer keeps it for the central directory.
struct ZipDirectoryRecord
{
    juce::String name;
    std::uint16_t flags = 0, method = 0, dosTime = 0, dosDate = 0;
    std::uint32_t crc32 = 0, compressedSize = 0, uncompressedSize = 0, localHeaderOffset = 0;
};

// Writes the whole archive through a hidden temporary file beside the target
// that replaces the target only once its directory reads back. progress gets
// the fraction of entry data copied and returns false to stop (the write then
// fails with an empty message). True when the target holds the archive.
bool writeNordBackupArchive(const std::vector<NordBackupPlan::Entry>& entries, const juce::File& target,
                            const std::function<bool(double)>& progress, juce::String& error);

void writeZipLocalHeader(juce::OutputStream& out, const ZipDirectoryRecord& record);

// What the directory reader found wrong with an archive, and the entry it
// concerns when there is one (the import names it to the user).
struct ZipDirectoryCheck
{
    enum class Kind
    {
        none,
        cannotOpen,
        notBackup, // no ZIP end record
        zip64,
        damaged,     // the directory or one of its records
        nameNotText, // an entry name that is not UTF-8
        unsafeName,  // a name that leaves the folder ("..", absolute, a drive)
        symbolicLink,
        impossibleSize, // sizes that cannot be true
        repeatedName,   // as a file system that ignores case sees it
        unusableName,   // a name the rule of tavrel::zip refuses for another cause
    };
    Kind kind = Kind::none;
    juce::String entryName;
};

// Lists the directory (cleared, then filled in directory order) under the
// rules above; on any refusal the list is left empty.
ZipDirectoryCheck checkZipDirectory(const juce::File& file, std::vector<ZipEntryInfo>& entries);
// A refusal of the rules above as the player reads it, after the file's name
// (the import and the backup say the same): empty for none.
juce::String zipDirectoryRefusal(const ZipDirectoryCheck& check);
// The same with the refusal as the user reads it, the file's name first.
bool readZipDirectory(const juce::File& file, std::vector<ZipEntryInfo>& entries, juce::String& error);
// Offset of the entry's first data byte (from its local header), or -1.
std::int64_t zipEntryDataOffset(juce::InputStream& archive, const ZipEntryInfo& entry);
// The whole data of a stored entry whose bytes match its size and CRC-32.
bool readStoredZipEntry(const juce::File& archive, const ZipEntryInfo& entry, juce::MemoryBlock& out);
// Whether the entry's data, read through the archive's stream, is whole and
// matches its CRC-32 and sizes (stored or deflated; other methods cannot be
// checked and fail), as the raw copy checks it. Reads in 1 MiB chunks.
bool verifyZipEntryData(juce::InputStream& archive, const ZipEntryInfo& entry);

// The MS-DOS time and date of a local time (years before 1981 give year 0).
std::uint16_t zipDosTime(const juce::Time& t);
std::uint16_t zipDosDate(const juce::Time& t);
