/*
 * Keeps a scanned list of timbres on disk so that a caller with unchanged folders can skip the
 * scan. Saving hashes the library roots, turns the list into bytes and replaces the index file;
 * loading reads the bytes back and takes the list only if the roots, hashed as they stand now,
 * give the stored value. Writer and reader each spell out the layout, so a change to the field
 * order in one must be made in the other, with a new version number.
 */
#include "library/TimbreIndex.h"

#include "platform/OutsideBytes.h"
#include "platform/OutsideText.h"

#include <algorithm>
#include <cstring>

namespace
{
// Continues the hash h over the UTF-8 bytes of the text, so the result depends on the order of the
// calls. The cast to an unsigned byte keeps a signed char such as 0xC3 from being sign-extended
// and flipping the upper bits of h.
void hashText(std::uint64_t& h, const juce::String& text)
{
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        h ^= (std::uint8_t) *p;
        h *= 0x100000001b3ull;
    }
}

juce::String modifiedMs(const juce::File& f)
{
    return juce::String(f.getLastModificationTime().toMilliseconds());
}

// Absolute in the sense the stored paths were written with: a drive letter or a
// leading backslash on Windows, a leading slash here.
bool isStoredPathAbsolute(const juce::String& path)
{
    return path.startsWithChar('/') || path.startsWithChar('\\') || (path.length() > 1 && path[1] == ':');
}

// Reads the little-endian fields of the index from memory, refusing to read past the end.
struct IndexReader
{
    const char* data;
    // pos does not pass size: the readers move it only after a length check, so size - pos cannot
    // wrap below zero.
    size_t size, pos = 0;

    bool u32(std::uint32_t& v)
    {
        if (size - pos < 4)
            return false;
        v = 0;
        // Starts at the highest byte, so the host's byte order plays no part: 58 49 44 43 in the
        // file gives 0x43444958.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | (std::uint8_t) data[pos + (size_t) i];
        pos += 4;
        return true;
    }
    bool u64(std::uint64_t& v)
    {
        std::uint32_t lo = 0, hi = 0;
        if (!u32(lo) || !u32(hi))
            return false;
        v = ((std::uint64_t) hi << 32) | lo;
        return true;
    }
    bool text(juce::String& s)
    {
        const auto* start = data + pos;
        // The search stops at the end of the data, so a text without its zero byte is refused
        // instead of being read beyond the block.
        const auto* end = static_cast<const char*>(std::memchr(start, 0, size - pos));
        if (end == nullptr)
            return false;
        const auto length = (size_t) (end - start);
        const auto decoded = tavrel::text::fromOutsideBytes(start, length, length);
        if (!decoded)
            return false;
        s = *decoded;
        pos += length + 1;
        return true;
    }
};

void writeText(juce::MemoryOutputStream& out, const juce::String& s)
{
    out.write(s.toRawUTF8(), s.getNumBytesAsUTF8());
    out.writeByte(0);
}
} // namespace

juce::File TimbreIndex::indexFile()
{
    return tavrel::library::userSettingsFolder().getChildFile("timbre-index-v3.bin");
}

std::uint64_t TimbreIndex::rootsFingerprint(const std::vector<LibraryRoot>& roots)
{
    std::uint64_t h = fingerprintStart;
    for (auto& root : roots)
    {
        hashText(h, root.name);
        hashText(h, root.folder.getFullPathName());
        hashText(h, modifiedMs(root.folder));
        auto subs = root.folder.findChildFiles(juce::File::findDirectories, false, "*");
        // The order in which a directory is listed is not fixed; without the sort the same folders
        // could hash differently from run to run.
        std::sort(subs.begin(), subs.end(), [](const juce::File& a, const juce::File& b) {
            return a.getFullPathName().compareNatural(b.getFullPathName(), false) < 0;
        });
        for (auto& sub : subs)
        {
            hashText(h, sub.getFileName());
            hashText(h, modifiedMs(sub));
        }
    }
    return h;
}

juce::MemoryBlock TimbreIndex::serialise(std::uint64_t fingerprint, const std::vector<LibraryTimbre>& list)
{
    juce::MemoryOutputStream out;
    out.writeInt((int) magic);
    out.writeInt((int) version);
    out.writeInt64((juce::int64) fingerprint);
    // An empty list gives 4 + 4 + 8 + 4 = 20 bytes, which is under minBytes (24), so parse refuses
    // it.
    out.writeInt((int) list.size());
    for (auto& t : list)
    {
        writeText(out, t.name);
        writeText(out, t.category);
        writeText(out, t.library);
        out.writeInt(t.files.size());
        for (auto& f : t.files)
            writeText(out, f.getFullPathName());
    }
    return out.getMemoryBlock();
}

bool TimbreIndex::parse(const void* data, size_t size, std::uint64_t fingerprint, std::vector<LibraryTimbre>& out,
                        std::int64_t& samples)
{
    if ((std::int64_t) size < minBytes || (std::int64_t) size > maxBytes)
        return false;
    IndexReader r { static_cast<const char*>(data), size };
    std::uint32_t m = 0, v = 0, n = 0;
    std::uint64_t stored = 0;
    if (!r.u32(m) || !r.u32(v) || !r.u64(stored) || !r.u32(n))
        return false;
    // n is bounded before the reserve below, so a damaged count cannot ask for a huge allocation.
    if (m != magic || v != version || stored != fingerprint || n > (std::uint32_t) maxTimbres)
        return false;
    std::vector<LibraryTimbre> list;
    list.reserve(n);
    std::int64_t total = 0;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        LibraryTimbre t;
        std::uint32_t count = 0;
        if (!r.text(t.name) || !r.text(t.category) || !r.text(t.library) || !r.u32(count))
            return false;
        // The sum is 64 bits wide and tested at each record, so it cannot overflow. The lower
        // limit of 1 also means getFirst below yields a stored path.
        total += count;
        if (count < 1 || count > (std::uint32_t) maxFilesPerTimbre || total > maxFilesInAll)
            return false;
        t.files.ensureStorageAllocated((int) count);
        for (std::uint32_t k = 0; k < count; ++k)
        {
            juce::String path;
            if (!r.text(path) || !isStoredPathAbsolute(path))
                return false;
            t.files.add(juce::File(path));
        }
        // One existence test per timbre: the first file stands for the set.
        if (!t.files.getFirst().existsAsFile())
            return false;
        list.push_back(std::move(t));
    }
    // out and samples are written only here; a refusal halfway leaves the caller's values as they
    // were.
    out = std::move(list);
    samples = total;
    return true;
}

bool TimbreIndex::load(const std::vector<LibraryRoot>& roots, std::vector<LibraryTimbre>& out)
{
    const auto file = indexFile();
    if (!file.existsAsFile())
        return false;
    const auto size = file.getSize();
    if (size < minBytes || size > maxBytes)
        return false;
    juce::MemoryBlock data;
    // The size is checked again by the read itself: the file may grow between.
    if (!tavrel::outside::readFile(file, maxBytes, data))
        return false;
    std::vector<LibraryTimbre> list;
    std::int64_t samples = 0;
    // Hashing the roots lists their folders on disk, so it comes after the cheap checks of the
    // file.
    if (!parse(data.getData(), data.getSize(), rootsFingerprint(roots), list, samples))
        return false;
    out = std::move(list);
    juce::Logger::writeToLog("BIBLIOTECA: indice rapido carregado (" + juce::String((int) out.size()) + " timbres, "
                             + juce::String(samples) + " samples)");
    return true;
}

void TimbreIndex::save(const std::vector<LibraryRoot>& roots, const std::vector<LibraryTimbre>& list)
{
    const auto data = serialise(rootsFingerprint(roots), list);
    const auto file = indexFile();
    if (!file.getParentDirectory().createDirectory())
        return;
    if (file.replaceWithData(data.getData(), data.getSize()))
        juce::Logger::writeToLog("BIBLIOTECA: indice atualizado (" + juce::String((int) list.size()) + " timbres)");
}
