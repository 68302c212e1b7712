/*
 * Lists the instrument files inside a zip bundle and reads single entries on demand. Bundles on
 * disk go through a process-wide summary cache, while bundles in memory are copied and walked
 * directly; both paths share the same walk over the checked directory. An opened archive holds
 * only the listing and metadata, plus the bytes when it came from memory, so each entry read
 * parses the zip again. Entries carry their directory index, which is what reading needs.
 */
#include "nord/engine/formats/NordBundleArchive.h"

#include "platform/ZipDirectory.h"

#include <cstring>
#include <map>
#include <mutex>

namespace tavreldaw::nord
{
namespace
{
constexpr int kHeaderBytes = 48;

// The mutex guards the map; the summaries are const and shared, so a caller can go on using one
// after the cache drops it.
struct SummaryCache
{
    std::mutex lock;
    std::map<juce::String, std::shared_ptr<const CachedSummary>> summaries;
};

// The function-local static is built on first use, and the language makes that initialisation
// thread-safe.
SummaryCache& summaryCache()
{
    static SummaryCache cache;
    return cache;
}

// Both kind tests are inclusive ranges, so they depend on the order of the enumerators.
bool isStage4Kind(NordFileKind k) { return k >= NordFileKind::Program && k <= NordFileKind::OrganPreset; }
bool isSampleKind(NordFileKind k) { return k >= NordFileKind::Sample && k <= NordFileKind::Sample4; }

// Lists the stage-keyboard files of a checked archive and reads its
// "meta.xml". Names, sizes and data come from the checked directory. True
// when something was listed or the meta file was read.
bool walkArchive(const tavrel::zip::CheckedZipFile& checked, CachedSummary& out)
{
    const auto& records = checked.directory().records;
    bool metaRead = false;
    for (int i = 0; i < (int) records.size(); ++i)
    {
        const auto& e = records[(size_t) i];
        // The link mark as the framework's reader reads it.
        if (((e.externalAttributes >> 28) & 0xF) == 0xA)
            continue;
        // With one separator style, the folder test and the file name split work for either kind
        // of slash, and readEntryByPath can normalise its argument the same way.
        const auto path = decodeNordText(e.rawName.data(), e.rawName.size()).replaceCharacter('\\', '/');
        if (path.endsWithChar('/') || path.contains("__MACOSX/"))
            continue;
        const auto last = nordPathFileName(path);
        // Matches at any folder depth; if several can be read, the last one in directory order
        // supplies the metadata.
        if (last.equalsIgnoreCase("meta.xml"))
        {
            std::unique_ptr<juce::InputStream> in(checked.createStreamForEntry(i));
            juce::MemoryBlock text;
            if (in != nullptr
                && readStreamToMemoryCapped(*in, text, e.uncompressedSize, kNordBundleMetaMax, kNordBundleMetaMax))
            {
                out.meta = readNordBundleMeta(decodeNordText(static_cast<const char*>(text.getData()), text.getSize()));
                metaRead = true;
            }
            continue;
        }
        const auto dot = last.lastIndexOfChar('.');
        const auto extension = dot < 0 ? juce::String() : last.substring(dot).toLowerCase();
        if (!isNordLibraryFileExtension(extension))
            continue;

        BundleEntry entry;
        entry.index = i;
        entry.path = path;
        entry.name = stripNordFileExtension(last);
        entry.size = e.uncompressedSize;
        const auto byExtension = classifyNordFileData(nullptr, 0, extension);
        entry.kind = byExtension;
        // A .zip extension does not settle the kind, so such an entry is classified again from its
        // leading bytes.
        const bool settled = byExtension != NordFileKind::Unknown && extension != ".zip";
        // Entries settled as SystemSettings or a later kind skip this block, which saves opening a
        // stream for them.
        if (!settled || byExtension < NordFileKind::SystemSettings)
        {
            std::uint8_t head[kHeaderBytes] {};
            int got = 0;
            // A negative result from a failed read counts as 0 bytes, and the entry is then judged
            // with an empty head.
            if (std::unique_ptr<juce::InputStream> in(checked.createStreamForEntry(i)); in != nullptr)
                got = juce::jmax(0, in->read(head, kHeaderBytes));
            if (!settled)
                entry.kind = classifyNordFileData(head, (std::size_t) got, extension);
            const auto header = readCbinHeader(head, (std::size_t) got);
            if (got >= 28 && header.found)
            {
                entry.wordA = header.wordA;
                entry.wordB = header.wordB;
                // This tests the kind found by extension, while the sample test below uses the
                // final kind, which the head may have changed.
                if (!isStage4Kind(byExtension))
                    entry.identifier = header.payloadLength;
                // Word A counts hundreds: A = 3 and B = 7 give 307.
                if (isSampleKind(entry.kind))
                    entry.number = entry.wordB + 100 * entry.wordA;
            }
        }
        // Unknown kinds are dropped, so a position in this list can differ from the directory
        // index stored in the entry.
        if (entry.kind != NordFileKind::Unknown)
            out.entries.push_back(std::move(entry));
    }
    return !out.entries.empty() || metaRead;
}

// Returns false in every case so that a caller can report and fail in one statement; a null error
// pointer is allowed.
bool setError(juce::String* error, const juce::String& text)
{
    if (error != nullptr)
        *error = text;
    return false;
}

// The index is checked against the directory just parsed, because a file may have changed since it
// was listed. An entry that yields no bytes counts as a failure.
bool readZipEntry(const tavrel::zip::CheckedZipFile& checked, int index, juce::int64 archiveSize, juce::int64 maxBytes,
                  juce::MemoryBlock& out)
{
    if (!checked.isOpen() || index < 0 || index >= (int) checked.directory().records.size())
        return false;
    std::unique_ptr<juce::InputStream> in(checked.createStreamForEntry(index));
    if (in == nullptr)
        return false;
    const auto size = (juce::int64) checked.directory().records[(size_t) index].uncompressedSize;
    return readStreamToMemoryCapped(*in, out, size, archiveSize, juce::jmin(maxBytes, kNordBundleEntryMax))
           && out.getSize() > 0;
}
} // namespace

std::shared_ptr<const CachedSummary> getBundleSummary(const juce::File& bundle, juce::String* error)
{
    if (!bundle.existsAsFile())
        return setError(error, "Bundle file does not exist: " + bundle.getFullPathName()), nullptr;
    // Size and modification time are part of the key, so a changed file misses the cache and is
    // walked again.
    const auto key = bundle.getFullPathName() + "|" + juce::String(bundle.getSize()) + "|"
                     + juce::String(bundle.getLastModificationTime().toMilliseconds());
    auto& cache = summaryCache();
    {
        std::lock_guard<std::mutex> held(cache.lock);
        if (const auto found = cache.summaries.find(key); found != cache.summaries.end())
            return found->second;
    }
    // Only the tail and the directory are read to judge it: a large file that
    // is no archive costs nothing.
    const tavrel::zip::CheckedZipFile zip(bundle);
    if (!zip.isOpen() || zip.directory().records.empty())
        return setError(error, "Invalid or empty .ns4b PKZIP archive: " + bundle.getFullPathName()), nullptr;
    // The lock is not held during the walk, so a slow archive does not block other lookups. Two
    // threads may walk the same file at once; each gets a valid summary and the later one stays in
    // the cache.
    auto summary = std::make_shared<CachedSummary>();
    if (!walkArchive(zip, *summary))
        return nullptr;
    std::lock_guard<std::mutex> held(cache.lock);
    // A full cache is emptied as a whole rather than by age, which also clears out keys of files
    // that have since changed.
    if ((int) cache.summaries.size() >= kBundleSummaryCacheSize)
        cache.summaries.clear();
    cache.summaries[key] = summary;
    return summary;
}

std::vector<BundleEntry> listBundleEntries(const juce::File& bundle, juce::String* error)
{
    const auto summary = getBundleSummary(bundle, error);
    return summary != nullptr ? summary->entries : std::vector<BundleEntry> {};
}

void NordBundleArchive::reset()
{
    ok = false;
    file = juce::File();
    memory.reset();
    name.clear();
    meta = {};
    entries.clear();
}

bool NordBundleArchive::open(const juce::File& bundle, juce::String* error)
{
    reset();
    // Set before the summary is fetched, so it stays set after a failure; ok is what tells whether
    // the archive can be read.
    file = bundle;
    name = stripNordFileExtension(bundle.getFileName());
    const auto summary = getBundleSummary(bundle, error);
    if (summary == nullptr)
        return false;
    meta = summary->meta;
    // Copied out of the shared summary, so this archive does not depend on the cache afterwards.
    entries = summary->entries;
    ok = true;
    return true;
}

bool NordBundleArchive::openFromMemory(const void* bytes, std::size_t length, const juce::String& bundleName, juce::String* error)
{
    reset();
    name = stripNordFileExtension(bundleName.isNotEmpty() ? bundleName : juce::String("Bundle.ns4b"));
    if (bytes == nullptr || length <= 3)
        return setError(error, "Empty bundle memory buffer");
    // The bytes are copied, so the caller may free its buffer. The file member stays empty after
    // reset, and readEntry takes that as the sign to use this copy.
    memory.replaceAll(bytes, length);
    const tavrel::zip::CheckedZipFile zip(memory.getData(), memory.getSize());
    if (!zip.isOpen() || zip.directory().records.empty())
        return setError(error, "Invalid PKZIP archive in memory");
    CachedSummary walked;
    ok = walkArchive(zip, walked);
    meta = std::move(walked.meta);
    entries = std::move(walked.entries);
    return ok;
}

// Takes the directory index from BundleEntry::index, not a position in entries. The output is
// cleared first, so a refused call leaves no data from an earlier read.
bool NordBundleArchive::readEntry(int index, juce::MemoryBlock& out, juce::int64 maxBytes) const
{
    out.reset();
    if (!ok || index < 0)
        return false;
    if (file != juce::File())
        return readZipEntry(tavrel::zip::CheckedZipFile(file), index, file.getSize(), maxBytes, out);
    return readZipEntry(tavrel::zip::CheckedZipFile(memory.getData(), memory.getSize()), index,
                        (juce::int64) memory.getSize(), maxBytes, out);
}

bool NordBundleArchive::readEntryByPath(const juce::String& path, juce::MemoryBlock& out, juce::int64 maxBytes) const
{
    out.reset();
    const auto wanted = path.replaceCharacter('\\', '/');
    // The comparison is case-sensitive and the first match decides: if reading it fails, a later
    // entry with the same path is not tried.
    for (const auto& e : entries)
        if (e.path == wanted)
            return readEntry(e.index, out, maxBytes);
    return false;
}

std::vector<BundleEntry> NordBundleArchive::entriesOfKind(NordFileKind kind) const
{
    std::vector<BundleEntry> out;
    for (const auto& e : entries)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

// Gathers the whole range of sample kinds, where entriesOfKind matches exactly one.
std::vector<BundleEntry> NordBundleArchive::sampleEntries() const
{
    std::vector<BundleEntry> out;
    for (const auto& e : entries)
        if (isSampleKind(e.kind))
            out.push_back(e);
    return out;
}
} // namespace tavreldaw::nord
