/*
 * Writes a set of planned entries as one plain ZIP backup, and reads and checks ZIP files that
 * come from outside. Writing goes to a temporary file beside the target: each entry's local header
 * and data, then the central directory built from the records gathered on the way; only after that
 * file has been read back successfully does it replace the target. Reading starts at
 * checkZipDirectory, which accepts a directory whole or not at all, and readZipDirectory and
 * zipDirectoryRefusal turn its verdict into text. The entries it returns feed zipEntryDataOffset,
 * on which copying, verifying and extracting all rely.
 */
#include "nord/memory/NordBackupArchive.h"
#include "platform/OutsideBytesFile.h"
#include "platform/ZipEntryName.h"

#include "nord/memory/NordProgramMemory.h"
#include "nord/memory/NordWriteLeftovers.h"
#include "nord/memory/detail/EntryDataCheck.h"
#include "platform/OutsideText.h"
#include "platform/ZipDirectory.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace
{
// Written low byte first, these become the ZIP marks that start with the letters PK: 0x04034b50
// gives the bytes 50 4b 03 04.
constexpr std::uint32_t kLocalSignature = 0x04034b50, kCentralSignature = 0x02014b50, kEndSignature = 0x06054b50;
constexpr int kCopyBufferSize = 1 << 20;
constexpr std::int64_t kEndRecordSize = 22;
// The largest offset or size a 32-bit ZIP field can hold. The narrowing casts in the writer rely
// on the estimate having been held to this limit.
constexpr std::int64_t kArchiveLimit = 0xFFFFFFFFll;
// 65535 entries would put 0xFFFF, the Zip64 mark, in the end record, which the
// directory reader refuses like every ZIP reader that knows Zip64.
constexpr std::size_t kEntryLimit = 65534;

// Writes byte by byte, so the file is little-endian whatever the host's order: 0x0800 goes out as
// 00 08.
void put16(juce::OutputStream& out, std::uint16_t v)
{
    const std::uint8_t b[2] { (std::uint8_t) v, (std::uint8_t)(v >> 8) };
    out.write(b, 2);
}
void put32(juce::OutputStream& out, std::uint32_t v)
{
    const std::uint8_t b[4] { (std::uint8_t) v, (std::uint8_t)(v >> 8), (std::uint8_t)(v >> 16),
                              (std::uint8_t)(v >> 24) };
    out.write(b, 4);
}

// Continues a running CRC-32. Start with crcOf(0, nullptr, 0), zlib's initial value, then pass
// each result back in with the next block.
std::uint32_t crcOf(std::uint32_t crc, const void* bytes, std::size_t count)
{
    return (std::uint32_t)::crc32(crc, static_cast<const Bytef*>(bytes), (uInt) count);
}

// 0x0800 (names in UTF-8) when the name is not plain ASCII.
std::uint16_t nameFlags(const juce::String& name)
{
    // Beyond ASCII a character takes more than one UTF-8 byte, so the two counts differ: "é" is
    // one character but two bytes.
    return name.getNumBytesAsUTF8() != (std::size_t) name.length() ? 0x0800 : 0;
}

// Tests the sources in the same order as the writer: archive, then file, then memory. An entry
// from an archive counts its compressed size, because its bytes are copied without unpacking.
std::int64_t entryDataSize(const NordBackupPlan::Entry& e)
{
    if (e.sourceArchive != juce::File())
        return e.sourceEntry.compressedSize;
    if (e.sourceFile != juce::File())
        return juce::jmax<juce::int64>(0, e.sourceFile.getSize());
    return (std::int64_t) e.data.getSize();
}

juce::String notBackup(const juce::File& f)
{
    return f.getFileName() + juce::String::fromUTF8(" não é um backup Nord");
}

// The fields a local header and its central directory record share, from the
// version needed to extract to the name's length.
void putSharedHeaderFields(juce::OutputStream& out, const ZipDirectoryRecord& r, std::uint16_t nameLength)
{
    put16(out, 20);
    put16(out, r.flags);
    put16(out, r.method);
    put16(out, r.dosTime);
    put16(out, r.dosDate);
    // The signature (4 bytes) and five 16-bit fields come first, so in a local header the CRC
    // starts at byte 14. The writer seeks to that offset to fill it in; adding or moving a field
    // above breaks that.
    put32(out, r.crc32);
    put32(out, r.compressedSize);
    put32(out, r.uncompressedSize);
    put16(out, nameLength);
}
} // namespace

std::uint16_t zipDosTime(const juce::Time& t)
{
    // DOS time has two-second steps, so an odd second is rounded down. 13:45:31 gives 15 + (45 <<
    // 5) + (13 << 11) = 28079.
    return (std::uint16_t)((t.getSeconds() / 2) | (t.getMinutes() << 5) | (t.getHours() << 11));
}

std::uint16_t zipDosDate(const juce::Time& t)
{
    // The year field has seven bits and counts from 1980: earlier years become 1980 and those
    // after 2107 become 2107. The month gets + 1 because juce::Time counts from 0. 15 March 2024
    // gives 15 + (3 << 5) + (44 << 9) = 22639.
    const int year = t.getYear() < 1981 ? 0 : juce::jmin(127, t.getYear() - 1980);
    return (std::uint16_t)(t.getDayOfMonth() | ((t.getMonth() + 1) << 5) | (year << 9));
}

// Writes 30 fixed bytes and the name, with no extra field, so the data starts right after the
// name. The CRC may still be 0 here when the entry comes from a loose file.
void writeZipLocalHeader(juce::OutputStream& out, const ZipDirectoryRecord& r)
{
    const auto name = r.name.toRawUTF8();
    const auto nameLength = (std::uint16_t) r.name.getNumBytesAsUTF8();
    put32(out, kLocalSignature);
    putSharedHeaderFields(out, r, nameLength);
    put16(out, 0);
    out.write(name, nameLength);
}

namespace
{
// Writes 46 fixed bytes and the name. It must run after the entry's data is complete, when the
// record holds the final CRC and sizes.
void writeCentralHeader(juce::OutputStream& out, const ZipDirectoryRecord& r)
{
    const auto nameLength = (std::uint16_t) r.name.getNumBytesAsUTF8();
    put32(out, kCentralSignature);
    put16(out, 32);
    putSharedHeaderFields(out, r, nameLength);
    put16(out, 0); // extra
    put16(out, 0); // comment
    put16(out, 0); // disk number start
    put16(out, 0); // internal attributes
    put32(out, 0); // external attributes
    put32(out, r.localHeaderOffset);
    out.write(r.name.toRawUTF8(), nameLength);
}

// The writer's state for one archive: its output, the copy buffer, the source
// archives opened once each, and the progress so far.
struct ArchiveWriter
{
    // Keeps references to the stream and the callback, so both must outlive the writer.
    ArchiveWriter(juce::FileOutputStream& o, const std::function<bool(double)>& p) : out(o), progress(p) {}

    juce::FileOutputStream& out;
    const std::function<bool(double)>& progress;
    double denominator = 1;
    std::int64_t copied = 0;
    juce::HeapBlock<char> buffer { (size_t) kCopyBufferSize };
    std::map<juce::String, std::unique_ptr<tavrel::outside::RegularFileInput>> sources;
    // Set only when the progress callback asks to stop. copy returns false for that as for a real
    // failure, so callers look here to tell them apart.
    bool stopped = false;

    // Opens an archive on first use and keeps it open, so many entries from one backup share a
    // stream. A failed open is kept as well and gives null each time. The map owns the stream.
    tavrel::outside::RegularFileInput* sourceStream(const juce::File& archive)
    {
        auto& slot = sources[archive.getFullPathName()];
        if (slot == nullptr)
            slot = std::make_unique<tavrel::outside::RegularFileInput>(archive);
        return slot->openedOk() ? slot.get() : nullptr;
    }

    // An empty callback never stops the work. Otherwise its argument is the share of all data
    // bytes handled so far.
    bool tick(std::int64_t chunk)
    {
        copied += chunk;
        if (progress && !progress((double) copied / denominator))
            stopped = true;
        return !stopped;
    }

    // Copies `count` bytes from `in` in chunks, each read whole and written;
    // each chunk also goes to `onChunk`.
    bool copy(juce::InputStream& in, std::int64_t count, const std::function<bool(const char*, int)>& onChunk)
    {
        // onChunk sees the bytes before they are written, so a chunk it refuses never reaches the
        // output. A count of zero succeeds at once without reporting progress.
        while (count > 0)
        {
            const int chunk = (int) juce::jmin<std::int64_t>(count, kCopyBufferSize);
            if (in.read(buffer.get(), chunk) != chunk || !onChunk(buffer.get(), chunk)
                || !out.write(buffer.get(), (size_t) chunk))
                return false;
            count -= chunk;
            if (!tick(chunk))
                return false;
        }
        return true;
    }
};
} // namespace

// Returns false with a message on failure, and false with an empty message when the progress
// callback stopped the work. Until the final replacement the target is left as it was.
bool writeNordBackupArchive(const std::vector<NordBackupPlan::Entry>& entries, const juce::File& target,
                            const std::function<bool(double)>& progress, juce::String& error)
{
    error.clear();
    std::int64_t estimate = kEndRecordSize, dataTotal = 0;
    for (const auto& e : entries)
    {
        const auto size = entryDataSize(e);
        dataTotal += size;
        // 76 is the local header's 30 bytes plus the central record's 46, and the name is stored
        // in both. An entry of 1000 bytes with a 10-byte name adds 1096.
        estimate += size + 76 + 2 * (std::int64_t) e.archiveName.getNumBytesAsUTF8();
    }
    if (entries.size() > kEntryLimit || estimate > kArchiveLimit)
    {
        error = juce::String::fromUTF8(
            "O backup passaria de 4 GB: tire alguns pianos / samples da memória ou salve um backup por vez.");
        return false;
    }

    // A kill before the end leaves a temporary file as large as the backup:
    // the note lets the next start find it.
    const NordWriteLeftovers::BackupWriteNote noted(NordProgramMemory::nordFolder(), target);
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    const auto tempFile = temp.getFile();
    // juce::FileOutputStream appends to a file that already exists, so a leftover would push every
    // recorded offset out of place.
    tempFile.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream>(tempFile, kCopyBufferSize);
    if (!out->openedOk())
    {
        // The stream is closed before the delete because some systems refuse to delete an open
        // file.
        out.reset();
        temp.deleteTemporaryFile();
        error = juce::String::fromUTF8("Não foi possível gravar em ") + target.getParentDirectory().getFullPathName();
        return false;
    }

    std::vector<ZipDirectoryRecord> records;
    records.reserve(entries.size());
    bool failed = false;
    {
        // The writer ends with this block, which closes the source archives before the target is
        // replaced. This matters when the target is also one of the sources.
        ArchiveWriter w(*out, progress);
        // At least 1, so a backup with only empty entries does not divide by zero.
        w.denominator = (double) juce::jmax<std::int64_t>(1, dataTotal);

        for (const auto& e : entries)
        {
            ZipDirectoryRecord r;
            r.name = e.archiveName;
            r.flags = nameFlags(e.archiveName);
            // Taken before the header is written: the central directory must point at the header,
            // not at the data.
            r.localHeaderOffset = (std::uint32_t) out->getPosition();

            if (e.sourceArchive != juce::File())
            {
                const auto& s = e.sourceEntry;
                auto* in = w.sourceStream(e.sourceArchive);
                // An archive that cannot be opened gives -1 like a bad local header does, and both
                // end in the copy failure below.
                const auto offset = in != nullptr ? zipEntryDataOffset(*in, s) : -1;
                r.method = s.method;
                r.dosTime = s.dosTime;
                r.dosDate = s.dosDate;
                r.crc32 = s.crc32;
                r.compressedSize = (std::uint32_t) s.compressedSize;
                r.uncompressedSize = (std::uint32_t) s.uncompressedSize;
                writeZipLocalHeader(*out, r);
                // The bytes move as they are, and must be what the source's
                // directory says they are.
                nordmemory::detail::EntryDataCheck check(s.method, s.crc32, s.compressedSize, s.uncompressedSize);
                const bool copied = offset >= 0 && in->setPosition(offset)
                                    && w.copy(*in, s.compressedSize,
                                              [&check](const char* b, int n) { return check.feed(b, (size_t) n); });
                // Tested before the copy result, or a cancelled copy would be reported as an
                // error.
                if (w.stopped)
                    break;
                // A complete copy is not enough: finish decides whether the whole entry matched
                // its declared sizes and CRC.
                if (!copied || !check.finish())
                {
                    error = "Falha ao copiar " + e.archiveName;
                    failed = true;
                    break;
                }
            }
            else if (e.sourceFile != juce::File())
            {
                tavrel::outside::RegularFileInput in(e.sourceFile);
                // Both the header and the copy use this one size. If the file shrinks meanwhile
                // the read falls short and the backup fails; bytes added later are left out.
                const auto size = juce::jmax<juce::int64>(0, e.sourceFile.getSize());
                const auto modified = e.sourceFile.getLastModificationTime();
                r.method = 0;
                r.dosTime = zipDosTime(modified);
                r.dosDate = zipDosDate(modified);
                r.compressedSize = r.uncompressedSize = (std::uint32_t) size;
                writeZipLocalHeader(*out, r); // CRC-32 filled in after the data
                if (!in.openedOk())
                {
                    error = "Falha ao copiar " + e.sourceFile.getFileName();
                    failed = true;
                    break;
                }
                std::uint32_t crc = crcOf(0, nullptr, 0);
                const bool copied = w.copy(in, size, [&crc](const char* b, int n) {
                    crc = crcOf(crc, b, (size_t) n);
                    return true;
                });
                if (w.stopped)
                    break;
                if (!copied)
                {
                    error = "Falha ao copiar " + e.sourceFile.getFileName();
                    failed = true;
                    break;
                }
                r.crc32 = crc;
                // Goes back to put the finished CRC in the header already written, then returns to
                // the end. Without that return the next entry would overwrite this one's data.
                const auto end = out->getPosition();
                if (!out->setPosition((juce::int64) r.localHeaderOffset + 14))
                {
                    error = "Falha ao gravar o backup";
                    failed = true;
                    break;
                }
                put32(*out, crc);
                out->setPosition(end);
            }
            else
            {
                const auto now = juce::Time::getCurrentTime();
                r.method = 0;
                r.dosTime = zipDosTime(now);
                r.dosDate = zipDosDate(now);
                // The data is already in memory, so its CRC is known before the header and no seek
                // back is needed.
                r.crc32 = crcOf(crcOf(0, nullptr, 0), e.data.getData(), e.data.getSize());
                r.compressedSize = r.uncompressedSize = (std::uint32_t) e.data.getSize();
                writeZipLocalHeader(*out, r);
                out->write(e.data.getData(), e.data.getSize());
                // These bytes bypass copy, so they call no progress callback of their own; they
                // show up in the next report.
                w.copied += (std::int64_t) e.data.getSize();
            }
            // Reached only by a completed entry, so the records keep the order of the entries and
            // each has its final CRC.
            records.push_back(r);
        }

        if (w.stopped)
        {
            error.clear();
            failed = true;
        }
    }

    if (!failed)
    {
        // The directory starts where the last entry's data ends, so the stream must stand at the
        // end of the file here.
        const auto directoryOffset = out->getPosition();
        for (const auto& r : records)
            writeCentralHeader(*out, r);
        const auto directorySize = out->getPosition() - directoryOffset;
        // The end record is 22 bytes: signature, two disk numbers, the entry count for this disk
        // and in total, directory size, directory offset and an empty comment's length.
        put32(*out, kEndSignature);
        put16(*out, 0);
        put16(*out, 0);
        put16(*out, (std::uint16_t) records.size());
        put16(*out, (std::uint16_t) records.size());
        put32(*out, (std::uint32_t) directorySize);
        put32(*out, (std::uint32_t) directoryOffset);
        put16(*out, 0);
        out->flush();
    }
    // Status and position are read while the stream still exists; the file's size is compared only
    // after the reset has closed it.
    const bool streamFailed = out->getStatus().failed();
    const auto written = out->getPosition();
    out.reset();
    // A full disk shows as a failed write or, in the last flush, as a short one:
    // the file then holds fewer bytes than were written to the stream.
    if (!failed && (streamFailed || tempFile.getSize() != written))
    {
        error = "Falha ao gravar o backup (disco cheio?)";
        failed = true;
    }

    // Reads the temporary file back with the same rules as any outside ZIP. Planned names those
    // rules refuse, such as two that differ only in case, therefore fail here and leave the target
    // untouched. Only the directory is read, not the entry data.
    if (!failed)
    {
        std::vector<ZipEntryInfo> check;
        juce::String ignored;
        if (!readZipDirectory(tempFile, check, ignored) || check.size() != entries.size())
        {
            error = juce::String::fromUTF8("O backup gravado não conferiu; nada foi salvo.");
            failed = true;
        }
    }
    if (!failed && !temp.overwriteTargetFileWithTemporary())
    {
        error = juce::String::fromUTF8("Não foi possível substituir ") + target.getFileName();
        failed = true;
    }
    temp.deleteTemporaryFile();
    return !failed;
}

// Gives every entry or none: the first refusal empties the list and names the cause. Entry data
// and local headers are not read here.
ZipDirectoryCheck checkZipDirectory(const juce::File& file, std::vector<ZipEntryInfo>& entries)
{
    using Kind = ZipDirectoryCheck::Kind;
    entries.clear();
    tavrel::outside::RegularFileInput in(file);
    if (!in.openedOk())
        return { Kind::cannotOpen, {} };
    const auto directory = tavrel::zip::readDirectory(in);
    switch (directory.problem)
    {
        case tavrel::zip::Problem::none: break;
        case tavrel::zip::Problem::notZip: return { Kind::notBackup, {} };
        case tavrel::zip::Problem::zip64: return { Kind::zip64, {} };
        case tavrel::zip::Problem::damaged: return { Kind::damaged, {} };
    }
    std::set<juce::String> seen;
    const auto refuse = [&entries](Kind kind, const juce::String& name) {
        entries.clear();
        return ZipDirectoryCheck { kind, name };
    };
    for (const auto& r : directory.records)
    {
        ZipEntryInfo e;
        e.flags = r.flags;
        e.method = r.method;
        e.dosTime = r.dosTime;
        e.dosDate = r.dosDate;
        e.crc32 = r.crc32;
        e.compressedSize = r.compressedSize;
        e.uncompressedSize = r.uncompressedSize;
        e.localHeaderOffset = r.localHeaderOffset;
        // The name is text only when it is UTF-8; anything else is a damaged
        // name (the framework's strings would read past its end).
        const auto name = tavrel::text::fromOutsideBytes(r.rawName.data(), r.rawName.size(), r.rawName.size());
        if (!name)
            return refuse(Kind::nameNotText, {});
        // Done before the name checks, so "..\x" is judged as "../x", and the two spellings of one
        // path count as a repeat.
        e.name = name->replaceCharacter('\\', '/');
        // Refused: names that leave the folder, links, repeated names (as a
        // file system that ignores case sees them), a stored entry whose two
        // sizes differ, and data that would run into the directory.
        if (tavrel::zip::leavesFolder(e.name) || e.name.isEmpty())
            return refuse(Kind::unsafeName, e.name);
        // The rule a pack's names keep as well: no control character, line
        // feed or ":", no empty or "." folder, no name longer than a pack takes.
        if (!tavrel::zip::isAcceptableEntryName(e.name))
            return refuse(Kind::unusableName, {});
        if (r.isUnixSymbolicLink())
            return refuse(Kind::symbolicLink, e.name);
        // Fixed header, name and data must all end by the directory's start. An entry at offset
        // 100 with a 10-byte name and 500 bytes of data needs 640 bytes before it. The sum is made
        // in 64 bits so that large declared values cannot wrap round and pass.
        const bool lyingSize =
            (e.method == 0 && r.compressedSize != r.uncompressedSize)
            || (std::int64_t) r.localHeaderOffset + 30 + (std::int64_t) r.rawName.size() + r.compressedSize
                   > directory.directoryOffset;
        if (lyingSize)
            return refuse(Kind::impossibleSize, e.name);
        // The set holds lower-case names for comparison only; the entry keeps its own spelling.
        if (!seen.insert(e.name.toLowerCase()).second)
            return refuse(Kind::repeatedName, e.name);
        entries.push_back(std::move(e));
    }
    return {};
}

// Gives a phrase without the archive's name, so that a caller can put the name in front, as
// readZipDirectory does. It is empty when there is no refusal.
juce::String zipDirectoryRefusal(const ZipDirectoryCheck& check)
{
    using Kind = ZipDirectoryCheck::Kind;
    const auto u8 = [](const char* text) { return juce::String::fromUTF8(text); };
    const auto quoted = [](const juce::String& name) { return "\"" + name + "\""; };
    switch (check.kind)
    {
        case Kind::none: return {};
        case Kind::cannotOpen: return u8("não foi possível abrir o arquivo");
        case Kind::notBackup: return u8("não é um pacote do Nord legível (arquivo cortado ou de outro tipo)");
        case Kind::zip64: return u8("usa Zip64, que o Nord não usa");
        case Kind::damaged: return u8("o diretório do zip está danificado");
        case Kind::nameNotText: return u8("um nome de arquivo dentro dele não é texto UTF-8");
        case Kind::unsafeName:
            return u8("o nome ") + quoted(check.entryName) + u8(" dentro dele sai da pasta do pacote");
        case Kind::symbolicLink: return quoted(check.entryName) + u8(" dentro dele é um link simbólico");
        case Kind::impossibleSize:
            return u8("o arquivo ") + quoted(check.entryName) + u8(" dentro dele declara um tamanho impossível");
        case Kind::repeatedName: return u8("o nome ") + quoted(check.entryName) + u8(" aparece duas vezes dentro dele");
        case Kind::unusableName:
            return u8("um nome de arquivo dentro dele tem caracteres de controle, \":\" ou pastas vazias, ou é "
                      "longo demais");
    }
    return {};
}

bool readZipDirectory(const juce::File& file, std::vector<ZipEntryInfo>& entries, juce::String& error)
{
    using Kind = ZipDirectoryCheck::Kind;
    error.clear();
    const auto check = checkZipDirectory(file, entries);
    switch (check.kind)
    {
        case Kind::none: return true;
        case Kind::cannotOpen:
            // A missing file or an unreadable regular one gets the plain message; something that
            // exists but is not a regular file gets its own.
            error = tavrel::outside::isRegularFile(file) || !file.exists()
                        ? juce::String::fromUTF8("Não foi possível abrir ") + file.getFileName()
                        : file.getFileName() + juce::String::fromUTF8(" não é um arquivo comum (é um pipe, um dispositivo ou um socket)");
            break;
        case Kind::notBackup: error = notBackup(file); break;
        case Kind::zip64: error = file.getFileName() + juce::String::fromUTF8(" usa Zip64, que o Nord não usa"); break;
        // The cause named, as the import names it.
        default: error = file.getFileName() + ": " + zipDirectoryRefusal(check); break;
    }
    return false;
}

// Reads the local header because its name and extra field may differ in length from the
// directory's. Returns -1 when the header cannot be read or lacks its signature. The stream's
// position moves, so callers seek to the result themselves.
std::int64_t zipEntryDataOffset(juce::InputStream& archive, const ZipEntryInfo& entry)
{
    std::uint8_t header[30] {};
    if (entry.localHeaderOffset < 0 || !archive.setPosition(entry.localHeaderOffset)
        || archive.read(header, (int) sizeof(header)) != (int) sizeof(header)
        || juce::ByteOrder::littleEndianInt(header) != kLocalSignature)
        return -1;
    // Bytes 26 and 28 hold the name and extra field lengths. A header at 1000 with a 12-byte name
    // and 4 extra bytes puts the data at 1046.
    return entry.localHeaderOffset + 30 + juce::ByteOrder::littleEndianShort(header + 26)
           + juce::ByteOrder::littleEndianShort(header + 28);
}

// Reads the entry through to its end without keeping it, at most 1 MiB at a time, and fails on the
// first short read or chunk the check refuses.
bool verifyZipEntryData(juce::InputStream& archive, const ZipEntryInfo& entry)
{
    const auto offset = zipEntryDataOffset(archive, entry);
    if (offset < 0 || entry.compressedSize < 0 || !archive.setPosition(offset))
        return false;
    nordmemory::detail::EntryDataCheck check(entry.method, entry.crc32, entry.compressedSize, entry.uncompressedSize);
    // A small entry gets a buffer of its own size, and an empty one still gets a single byte.
    juce::HeapBlock<char> buffer(
        (size_t) juce::jmin<std::int64_t>(kCopyBufferSize, juce::jmax<std::int64_t>(1, entry.compressedSize)));
    for (auto left = entry.compressedSize; left > 0;)
    {
        const int chunk = (int) juce::jmin<std::int64_t>(left, kCopyBufferSize);
        if (archive.read(buffer.get(), chunk) != chunk || !check.feed(buffer.get(), (size_t) chunk))
            return false;
        left -= chunk;
    }
    return check.finish();
}

// Handles only uncompressed entries (method 0), whose two sizes must agree. On every failure the
// output block is left empty, so partial or mismatched data never reaches the caller.
bool readStoredZipEntry(const juce::File& archive, const ZipEntryInfo& entry, juce::MemoryBlock& out)
{
    out.reset();
    if (entry.method != 0 || entry.compressedSize != entry.uncompressedSize || entry.compressedSize < 0)
        return false;
    tavrel::outside::RegularFileInput in(archive);
    if (!in.openedOk())
        return false;
    const auto offset = zipEntryDataOffset(in, entry);
    // The declared size is held against the archive's real length before memory is reserved, so a
    // false size cannot cause a huge allocation.
    if (offset < 0 || offset + entry.compressedSize > in.getTotalLength() || !in.setPosition(offset))
        return false;
    out.setSize((size_t) entry.compressedSize);
    // An empty entry skips the read but still has its CRC compared below; the CRC-32 of no bytes
    // is 0.
    if (entry.compressedSize > 0 && in.read(out.getData(), (int) entry.compressedSize) != (int) entry.compressedSize)
        return (out.reset()), false;
    if (crcOf(crcOf(0, nullptr, 0), out.getData(), out.getSize()) != entry.crc32)
        return (out.reset()), false;
    return true;
}
