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
// The framework's ZIP reader has no such bounds: an archive without an end
// record makes it read the whole file into memory (3 GB of junk cost 3 GB),
// and it turns entry names into strings without checking them. CheckedZipFile
// gives it only archives that passed this reading, cut just after the end
// record that was found here, so both see the same directory; names are to be
// taken from these records, through the text door, never from the framework's
// entries.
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

// The framework's ZIP reader over an archive whose directory passed
// readDirectory, for its entry streams; none when it did not pass.
class CheckedZipFile
{
public:
    explicit CheckedZipFile(const juce::File& archive);
    // Reads from the caller's bytes, which must outlive this object.
    CheckedZipFile(const void* data, std::size_t size);

    const Directory& directory() const noexcept { return dir; }
    // Null when the archive was refused.
    juce::ZipFile* zip() const noexcept { return reader.get(); }

private:
    void open(std::unique_ptr<juce::InputStream> stream);

    Directory dir;
    std::unique_ptr<juce::ZipFile> reader;
};
} // namespace tavrel::zip
