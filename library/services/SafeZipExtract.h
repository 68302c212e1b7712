#pragma once

#include "platform/ZipEntryName.h"
#include <juce_core/juce_core.h>

#include <functional>

// Safe expansion of downloaded ZIP files. Archives come from the network, so
// every entry is judged by its name, kind and declared size before a byte is
// written, and each file is expanded through a temporary sibling that only
// takes its final name when it holds exactly the declared bytes. ZIP reading
// (central directory, Zip64, decompression, CRC) is libzip's.
// Thread: any; one archive object is used by one thread at a time.
struct zip;

namespace TavrelDAWServices
{
// Limits of one archive's entries.
constexpr int kMaxPackEntries = 250000;
constexpr juce::int64 kMaxZipEntryBytes = 1073741824; // 1 GiB
constexpr int kMaxZipEntryPathLength = tavrel::zip::kMaxEntryNameLength;

// Trimmed, backslashes as "/": not empty, at most 4096 characters, no leading
// "/", no ":" or NUL; every segment non-empty (but the one after a folder
// entry's trailing "/"), not "." or "..", and made of characters above 31 and
// not 127.
bool isSafeZipEntryPath(const juce::String& entryName);

// A name beginning with "." or, in any case, with "installing-" or "backup-":
// the only folder items of the "Libraries" folder that clean-up may delete.
bool isTemporaryLibraryFolderName(const juce::File& file);

// True when child lies strictly below folder (by their absolute paths).
bool liesInsideFolder(const juce::File& child, const juce::File& folder);

// A ZIP archive opened read-only; entries by their central-directory index.
class SafeZipArchive
{
public:
    struct Entry
    {
        juce::String name;      // as stored (UTF-8, or CP437 turned into UTF-8)
        juce::int64 size = 0;   // declared uncompressed size
        bool isSymlink = false; // Unix mode bits of a symbolic link
        // The stored name holds a byte below 32 or 127 (an archive without the
        // UTF-8 flag is read as CP437, which turns those into printable symbols).
        bool rawNameHasControl = false;
    };

    explicit SafeZipArchive(const juce::File& file);
    ~SafeZipArchive();
    SafeZipArchive(const SafeZipArchive&) = delete;
    SafeZipArchive& operator=(const SafeZipArchive&) = delete;

    bool isOpen() const noexcept { return archive != nullptr; }
    // 0 when the archive could not be opened.
    juce::int64 getNumEntries() const;
    // False when there is no such entry (or its record cannot be read).
    bool getEntry(juce::int64 index, Entry& out) const;

    // The entry's data, decompressed and checked against its CRC at its end.
    // read() answers -1 on any error (a CRC mismatch included), 0 at the end.
    class EntryStream
    {
    public:
        EntryStream(SafeZipArchive& archive, juce::int64 index);
        ~EntryStream();
        EntryStream(const EntryStream&) = delete;
        EntryStream& operator=(const EntryStream&) = delete;
        bool isOpen() const noexcept { return file != nullptr; }
        juce::int64 read(void* buffer, juce::int64 bytes);

    private:
        void* file = nullptr;
    };

private:
    ::zip* archive = nullptr;
};

// The checks every entry passes before anything is written, and again just
// before it is expanded: it exists, is no symbolic link, declares at most
// 1 GiB and has a safe path.
bool isAllowedZipEntry(const SafeZipArchive& archive, juce::int64 index, SafeZipArchive::Entry& entry);

// The file an entry's path names below folder (separators turned into "/").
juce::File zipEntryTarget(const juce::File& folder, const juce::String& entryName);

// Expands one entry below folder (messages in Portuguese, for the user):
// folders are created, files are written through ".extracting-<uuid>"
// siblings and renamed into place only when they hold exactly the declared
// bytes; a target that already exists is a duplicate. shouldExit is asked
// before every 64 KiB block.
juce::Result extractZipEntry(SafeZipArchive& archive, juce::int64 index, const juce::File& folder,
                             const std::function<bool()>& shouldExit);
} // namespace TavrelDAWServices
