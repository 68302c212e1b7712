#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The central directory of a ZIP archive from outside (a backup, a bundle, an
// operating-system update), read with every size checked before it is read:
// only the archive's tail (end record and the longest comment) and the
// directory itself, which must lie inside the archive and be at most
// kLargestZipDirectory bytes. Zip64 archives are refused.
//
// The framework's ZIP reader is not used on such archives: an archive without
// an end record makes it read the whole file into memory (3 GB of junk cost
// 3 GB), and it turns every entry name into a string as UTF-8 without checking
// it (a name that is not UTF-8 is read past its end). CheckedZipFile reads the
// entries' data from these records itself; names are to be taken from the
// records, through the text door.
//
// Threads: plain values and pure functions; a CheckedZipFile is used by one
// thread at a time.
namespace tavrel::zip
{
constexpr juce::int64 kLargestZipDirectory = 64 * 1024 * 1024;

// One central-directory record, its name as the bytes stored.
struct Record
{
    std::string rawName;
    std::uint16_t versionMadeBy = 0, flags = 0, method = 0, dosTime = 0, dosDate = 0;
    std::uint32_t crc32 = 0, compressedSize = 0, uncompressedSize = 0, externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0;

    // A symbolic link as Unix and macOS hosts mark it.
    bool isUnixSymbolicLink() const noexcept;
};

enum class Problem
{
    none,
    notZip,  // too short, tail unreadable, no end record
    zip64,   // Zip64 markers in the end record
    damaged, // a directory outside the archive, too large, unreadable, or a bad record
};

struct Directory
{
    Problem problem = Problem::notZip;
    juce::int64 directoryOffset = -1; // where the directory begins
    juce::int64 endRecordOffset = -1; // where the end record begins
    std::vector<Record> records;      // in directory order
    bool ok() const noexcept { return problem == Problem::none; }
};

// Reads the directory of the archive the stream holds (from its start).
Directory readDirectory(juce::InputStream& archive);

// An archive whose directory passed readDirectory, and the data of its
// entries: stored, or deflated as the framework's GZIP reader inflates it.
class CheckedZipFile
{
public:
    explicit CheckedZipFile(const juce::File& archive);
    // Reads from the caller's bytes, which must outlive this object.
    CheckedZipFile(const void* data, std::size_t size);

    const Directory& directory() const noexcept { return dir; }
    // False when the archive was refused.
    bool isOpen() const noexcept { return dir.ok(); }
    // The data of the entry at a directory index, from its local header on,
    // at most the compressed size the directory gives and never past the
    // directory's start; none for a refused archive, another method or a
    // local header that is not one.
    std::unique_ptr<juce::InputStream> createStreamForEntry(int index) const;

private:
    std::unique_ptr<juce::InputStream> openSource() const;

    juce::File file;
    const void* data = nullptr;
    std::size_t size = 0;
    Directory dir;
};
} // namespace tavrel::zip
