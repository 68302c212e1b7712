/*
 * Finds the ZIP archive at the end of an installer file, checks it and unpacks single items from
 * it. The constructor locates the archive once and keeps two ways to reach it: a juce::ZipFile
 * over that part of the file, used by has and extractTo, and the start and length, with which
 * verify opens the file again through libzip. If the file cannot be opened or holds no archive,
 * zip stays null and archiveStart stays -1. extractTo does not call verify, so a caller that wants
 * the whole archive checked must do that first.
 */
#include "installer/InstallerPayload.h"

#include "platform/SetupSystem.h"

#include <zip.h>
#include <zlib.h>

#include <memory>

namespace tavreldaw::installer
{
// entry looks items up by these exact strings, so they must match the names stored in the archive.
const char* payloadEntryName(PayloadItem item)
{
    switch (item)
    {
        case PayloadItem::application: return "TavrelDAW";
        case PayloadItem::module: return "TavrelDAW.so";
        case PayloadItem::moduleDescription: return "moduleinfo.json";
    }
    return "";
}

juce::int64 InstallerPayload::findArchiveStart(juce::InputStream& in)
{
    // The end record (22 bytes and a comment of up to 65535) closes the file.
    const juce::int64 size = in.getTotalLength();
    const int endRecord = 22;
    if (size < endRecord)
        return -1;
    // Only the tail that can hold the end record is read, at most 22 + 65535 = 65557 bytes; a
    // shorter file is read from its beginning.
    const juce::int64 tailStart = juce::jmax<juce::int64>(0, size - (endRecord + 65535));
    juce::MemoryBlock tail;
    if (!in.setPosition(tailStart) || in.readIntoMemoryBlock(tail, size - tailStart) != (size_t) (size - tailStart))
        return -1;
    const auto* bytes = static_cast<const juce::uint8*>(tail.getData());
    // Searches backwards from the last place where a whole end record still fits.
    for (auto i = (juce::int64) tail.getSize() - endRecord; i >= 0; --i)
    {
        const auto* r = bytes + i;
        if (juce::ByteOrder::littleEndianInt(r) != 0x06054b50u)
            continue;
        const auto commentLength = juce::ByteOrder::littleEndianShort(r + 20);
        // The signature bytes may also turn up by chance in other data, so a match counts only if
        // its comment ends exactly at the end of the file.
        if (i + endRecord + commentLength != (juce::int64) tail.getSize())
            continue;
        const auto directorySize = (juce::int64) juce::ByteOrder::littleEndianInt(r + 12);
        const auto directoryOffset = (juce::int64) juce::ByteOrder::littleEndianInt(r + 16);
        // The directory ends where the end record begins, and its stored offset counts from the
        // archive's start. With 1000 program bytes, 500 bytes of entries, a 100-byte directory and
        // no comment, the record is at 1600 and the start is 1600 - 100 - 500 = 1000.
        const auto start = tailStart + i - directorySize - directoryOffset;
        if (start < 0)
            return -1;
        // The first local entry header (or, for an empty archive, the end record itself).
        char signature[4] {};
        if (!in.setPosition(start) || in.read(signature, 4) != 4)
            return -1;
        const auto sig = juce::ByteOrder::littleEndianInt(signature);
        return (sig == 0x04034b50u || sig == 0x06054b50u) ? start : -1;
    }
    return -1;
}

InstallerPayload::InstallerPayload(const juce::File& installerFile) : file(installerFile)
{
    auto in = std::make_unique<juce::FileInputStream>(installerFile);
    if (!in->openedOk())
        return;
    const auto start = findArchiveStart(*in);
    if (start < 0)
        return;
    const auto length = in->getTotalLength() - start;
    // Set only once an archive is found, because verify takes a negative start to mean that there
    // is nothing to check.
    archiveStart = start;
    archiveLength = length;
    // Ownership passes down the chain: the ZipFile deletes the subregion stream, which deletes the
    // file stream.
    auto archive = std::make_unique<juce::SubregionStream>(in.release(), start, length, true);
    zip = std::make_unique<juce::ZipFile>(archive.release(), true);
}

InstallerPayload::~InstallerPayload() = default;

const juce::ZipFile::ZipEntry* InstallerPayload::entry(PayloadItem item) const
{
    return zip != nullptr ? zip->getEntry(payloadEntryName(item)) : nullptr;
}

bool InstallerPayload::verify(juce::String& damaged) const
{
    damaged.clear();
    if (archiveStart < 0)
        return true;
    // The archive's own offsets start where it starts in the file.
    zip_error_t error;
    zip_error_init(&error);
    auto* source = zip_source_file_create(file.getFullPathName().toRawUTF8(), (zip_uint64_t) archiveStart,
                                          (zip_int64_t) archiveLength, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr)
    {
        // libzip takes over the source only when the open succeeds, so after a failure it is freed
        // here.
        if (source != nullptr)
            zip_source_free(source);
        damaged = "arquivo do instalador";
        return false;
    }
    const std::unique_ptr<zip_t, void (*)(zip_t*)> closing(archive, [](zip_t* z) { zip_discard(z); });
    std::vector<unsigned char> block(65536);
    const auto count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        const bool known = zip_stat_index(archive, (zip_uint64_t) i, 0, &stat) == 0
                           && (stat.valid & (ZIP_STAT_SIZE | ZIP_STAT_CRC)) == (ZIP_STAT_SIZE | ZIP_STAT_CRC);
        // The name is filled in before the entry is read, so each early return below already
        // reports the right one. Without a valid UTF-8 name the entry is numbered from one: index
        // 0 gives "entrada 1".
        damaged = known && (stat.valid & ZIP_STAT_NAME) != 0 && juce::CharPointer_UTF8::isValidString(stat.name, 4096)
                      ? juce::String::fromUTF8(stat.name)
                      : "entrada " + juce::String((juce::int64) i + 1);
        if (!known)
            return false;
        auto* entry = zip_fopen_index(archive, (zip_uint64_t) i, 0);
        if (entry == nullptr)
            return false;
        uLong crc = crc32(0L, Z_NULL, 0);
        zip_uint64_t total = 0;
        bool readOk = true;
        for (;;)
        {
            const auto got = zip_fread(entry, block.data(), block.size());
            if (got < 0)
            {
                readOk = false;
                break;
            }
            if (got == 0)
                break;
            crc = crc32(crc, block.data(), (uInt) got);
            total += (zip_uint64_t) got;
        }
        // The close comes first in the condition so that it also runs after a failed read.
        readOk = zip_fclose(entry) == 0 && readOk;
        if (!readOk || total != stat.size || (zip_uint32_t) crc != stat.crc)
            return false;
    }
    damaged.clear();
    return true;
}

bool InstallerPayload::has(PayloadItem item) const
{
    const auto* e = entry(item);
    return e != nullptr && e->uncompressedSize > 0;
}

bool InstallerPayload::extractTo(PayloadItem item, const juce::File& target) const
{
    const auto* e = entry(item);
    if (e == nullptr || e->uncompressedSize <= 0 || target == juce::File())
        return false;
    std::unique_ptr<juce::InputStream> in(zip->createStreamForEntry(*e));
    if (in == nullptr)
        return false;
    // Checked before the stream is opened, so an existing file that is held is left as it was.
    if (tavrelplatform::setup::isHeld(target) && target.exists())
        return false;
    bool written = false;
    {
        juce::FileOutputStream out(target);
        // A juce::FileOutputStream opens an existing file at its end; without the rewind and
        // truncate, the new bytes would follow the old ones.
        if (out.openedOk() && out.setPosition(0) && out.truncate().wasOk())
        {
            const auto copied = out.writeFromInputStream(*in, -1);
            out.flush();
            // The status is read after the flush, so an error in writing the last buffered bytes
            // also counts as a failure.
            written = copied == e->uncompressedSize && out.getStatus().wasOk();
        }
    }
    if (!written)
        target.deleteFile();
    return written;
}
} // namespace tavreldaw::installer
