#include "installer/InstallerPayload.h"

#include "platform/SetupSystem.h"

namespace tavreldaw::installer
{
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
    const juce::int64 tailStart = juce::jmax<juce::int64>(0, size - (endRecord + 65535));
    juce::MemoryBlock tail;
    if (!in.setPosition(tailStart) || in.readIntoMemoryBlock(tail, size - tailStart) != (size_t) (size - tailStart))
        return -1;
    const auto* bytes = static_cast<const juce::uint8*>(tail.getData());
    for (auto i = (juce::int64) tail.getSize() - endRecord; i >= 0; --i)
    {
        const auto* r = bytes + i;
        if (juce::ByteOrder::littleEndianInt(r) != 0x06054b50u)
            continue;
        const auto commentLength = juce::ByteOrder::littleEndianShort(r + 20);
        if (i + endRecord + commentLength != (juce::int64) tail.getSize())
            continue;
        const auto directorySize = (juce::int64) juce::ByteOrder::littleEndianInt(r + 12);
        const auto directoryOffset = (juce::int64) juce::ByteOrder::littleEndianInt(r + 16);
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

InstallerPayload::InstallerPayload(const juce::File& installerFile)
{
    auto in = std::make_unique<juce::FileInputStream>(installerFile);
    if (!in->openedOk())
        return;
    const auto start = findArchiveStart(*in);
    if (start < 0)
        return;
    const auto length = in->getTotalLength() - start;
    auto archive = std::make_unique<juce::SubregionStream>(in.release(), start, length, true);
    zip = std::make_unique<juce::ZipFile>(archive.release(), true);
}

InstallerPayload::~InstallerPayload() = default;

const juce::ZipFile::ZipEntry* InstallerPayload::entry(PayloadItem item) const
{
    return zip != nullptr ? zip->getEntry(payloadEntryName(item)) : nullptr;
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
    if (tavrelplatform::setup::isHeld(target) && target.exists())
        return false;
    bool written = false;
    {
        juce::FileOutputStream out(target);
        if (out.openedOk() && out.setPosition(0) && out.truncate().wasOk())
        {
            const auto copied = out.writeFromInputStream(*in, -1);
            out.flush();
            written = copied == e->uncompressedSize && out.getStatus().wasOk();
        }
    }
    if (!written)
        target.deleteFile();
    return written;
}
} // namespace tavreldaw::installer
