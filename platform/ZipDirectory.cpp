/*
 * Finds a ZIP archive's end record by scanning back from the end of the stream, turns the central
 * directory it points at into records, and opens single entries from those. readDirectory stops at
 * the first inconsistency and returns a Directory holding just the problem, so no partial list
 * gets out. CheckedZipFile runs it once, on construction; createStreamForEntry relies on the
 * stored result but opens the source afresh, so entry streams share no read position.
 */
#include "platform/ZipDirectory.h"
#include "platform/OutsideBytesFile.h"

namespace tavrel::zip
{
namespace
{
constexpr std::uint32_t kLocalSignature = 0x04034b50, kCentralSignature = 0x02014b50, kEndSignature = 0x06054b50;
constexpr juce::int64 kEndRecordSize = 22, kLongestComment = 65535;
constexpr std::size_t kRecordSize = 46;

std::uint16_t le16(const std::uint8_t* p)
{
    return (std::uint16_t)(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t* p)
{
    // The casts come before the shifts: a top byte of 0x80 or more would otherwise be shifted into
    // an int's sign bit.
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16)
           | ((std::uint32_t) p[3] << 24);
}

Directory refused(Problem problem)
{
    Directory d;
    d.problem = problem;
    return d;
}
} // namespace

bool Record::isUnixSymbolicLink() const noexcept
{
    // The high byte of versionMadeBy names the host, 3 for Unix and 19 for macOS, where the upper
    // 16 bits of externalAttributes hold the file mode. A link's mode 0xA1FF masks to 0xA000, a
    // regular file's 0x81A4 to 0x8000.
    const int host = versionMadeBy >> 8;
    return (host == 3 || host == 19) && ((externalAttributes >> 16) & 0xF000) == 0xA000;
}

Directory readDirectory(juce::InputStream& in)
{
    const auto size = in.getTotalLength();
    if (size < kEndRecordSize)
        return refused(Problem::notZip);
    // The end record lies in the last 22 bytes plus the longest comment.
    const auto tailStart = juce::jmax<juce::int64>(0, size - (kEndRecordSize + kLongestComment));
    const auto tailSize = (std::size_t)(size - tailStart);
    juce::HeapBlock<std::uint8_t> tail(tailSize);
    if (!in.setPosition(tailStart) || in.read(tail.get(), (int) tailSize) != (int) tailSize)
        return refused(Problem::notZip);

    juce::int64 end = -1;
    // Backwards, so the signature nearest the end of the file wins. Starting 22 bytes before the
    // end keeps the fields read below inside the buffer.
    for (auto i = (juce::int64) tailSize - kEndRecordSize; i >= 0; --i)
        if (le32(tail.get() + i) == kEndSignature)
        {
            end = i;
            break;
        }
    if (end < 0)
        return refused(Problem::notZip);

    const auto* record = tail.get() + end;
    const auto count = le16(record + 10);
    const auto directorySize = le32(record + 12);
    const auto directoryOffset = le32(record + 16);
    // Tested before the bounds, which these marker values could fail as merely damaged.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        return refused(Problem::zip64);
    const auto endOffset = tailStart + end;
    // The directory lies before its end record, and that whole stretch is
    // small enough to hold (whoever reads from the directory's start reads it).
    if ((juce::int64) directoryOffset + directorySize > endOffset
        || endOffset - (juce::int64) directoryOffset > kLargestZipDirectory)
        return refused(Problem::damaged);
    // At least one byte, so an empty directory still gets a buffer. The bound above also makes the
    // size fit the int that read takes.
    juce::HeapBlock<std::uint8_t> directory(juce::jmax<std::size_t>(1, directorySize));
    if (!in.setPosition(directoryOffset) || in.read(directory.get(), (int) directorySize) != (int) directorySize)
        return refused(Problem::damaged);

    Directory d;
    d.directoryOffset = directoryOffset;
    d.endRecordOffset = endOffset;
    d.records.reserve(count);
    std::size_t at = 0;
    for (int i = 0; i < count; ++i)
    {
        // Cannot wrap: a record longer than what remains is refused below, so at never passes
        // directorySize.
        const auto remaining = (std::size_t) directorySize - at;
        const auto* r = directory.get() + at;
        if (remaining < kRecordSize || le32(r) != kCentralSignature)
            return refused(Problem::damaged);
        const std::size_t nameLength = le16(r + 28), extraLength = le16(r + 30), commentLength = le16(r + 32);
        const auto length = kRecordSize + nameLength + extraLength + commentLength;
        Record e;
        e.versionMadeBy = le16(r + 4);
        e.flags = le16(r + 8);
        e.method = le16(r + 10);
        e.dosTime = le16(r + 12);
        e.dosDate = le16(r + 14);
        e.crc32 = le32(r + 16);
        e.compressedSize = le32(r + 20);
        e.uncompressedSize = le32(r + 24);
        e.externalAttributes = le32(r + 38);
        e.localHeaderOffset = le32(r + 42);
        // The lengths are the record's own claim: with 50 bytes left, a 10-byte name makes length
        // 56, refused before the name is copied.
        if (length > remaining || e.compressedSize == 0xFFFFFFFF || e.uncompressedSize == 0xFFFFFFFF
            || e.localHeaderOffset == 0xFFFFFFFF)
            return refused(Problem::damaged);
        e.rawName.assign(reinterpret_cast<const char*>(r + kRecordSize), nameLength);
        d.records.push_back(std::move(e));
        at += length;
    }
    d.problem = Problem::none;
    return d;
}

CheckedZipFile::CheckedZipFile(const juce::File& archive) : file(archive)
{
    // Without a source, dir keeps its initial notZip and isOpen answers false.
    if (auto stream = openSource())
        dir = readDirectory(*stream);
}

CheckedZipFile::CheckedZipFile(const void* bytes, std::size_t length) : data(bytes), size(length)
{
    if (auto stream = openSource())
        dir = readDirectory(*stream);
}

std::unique_ptr<juce::InputStream> CheckedZipFile::openSource() const
{
    if (data != nullptr)
        return std::make_unique<juce::MemoryInputStream>(data, size, false);
    if (file == juce::File())
        return nullptr;
    return outside::openRegularFile(file);
}

std::unique_ptr<juce::InputStream> CheckedZipFile::createStreamForEntry(int index) const
{
    if (!dir.ok() || index < 0 || index >= (int) dir.records.size())
        return nullptr;
    const auto& r = dir.records[(size_t) index];
    if (r.method != 0 && r.method != 8)
        return nullptr;
    auto source = openSource();
    std::uint8_t header[30] {};
    if (source == nullptr || !source->setPosition(r.localHeaderOffset)
        || source->read(header, (int) sizeof(header)) != (int) sizeof(header) || le32(header) != kLocalSignature)
        return nullptr;
    // The local header's own name and extra lengths count here, as its extra field may differ from
    // the directory's. A header at 100 with a 5-byte name and 20 extra bytes puts the data at 100
    // + 30 + 5 + 20 = 155.
    const auto start = (juce::int64) r.localHeaderOffset + (juce::int64) sizeof(header) + le16(header + 26)
                       + le16(header + 28);
    if (start + (juce::int64) r.compressedSize > dir.directoryOffset)
        return nullptr;
    std::unique_ptr<juce::InputStream> stream =
        std::make_unique<juce::SubregionStream>(source.release(), start, (juce::int64) r.compressedSize, true);
    // Each wrapper owns the stream inside it, so deleting the outermost frees the chain. Stored
    // entries are read straight from the subregion.
    if (r.method == 8)
        stream = std::make_unique<juce::BufferedInputStream>(
            new juce::GZIPDecompressorInputStream(stream.release(), true,
                                                  juce::GZIPDecompressorInputStream::deflateFormat,
                                                  (juce::int64) r.uncompressedSize),
            32768, true);
    return stream;
}
} // namespace tavrel::zip
