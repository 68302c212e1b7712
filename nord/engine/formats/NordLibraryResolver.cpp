/*
 * Keeps an in-memory index of piano and sample entries and turns the numbers a program stores into
 * entries, display names and decoded banks. The scan functions at the end classify files and pass
 * entries to addEntries, while addMemoryBundle takes archives already in memory; both paths end in
 * addLocked, which fills the lookup maps. The maps hold positions in one deque, so entries are
 * appended and stay put until clear() empties everything together. Lookups copy their results out
 * under the lock; loadBank decodes outside it and then shares the bank through a small cache.
 */
#include "nord/engine/formats/NordLibraryResolver.h"
#include "platform/OutsideBytes.h"
#include "platform/OutsideBytesFile.h"

#include "nord/engine/formats/NordCatalogNames.h"
#include "nord/engine/formats/NordLibraryNames.h"
#include "nord/engine/formats/NordNameHash.h"
#include "nord/engine/formats/NpnoInfo.h"

#include <algorithm>

namespace tavreldaw::nord
{
namespace
{
// Both letter cases are listed because wildcard matching is case-sensitive on some platforms.
// There is no "*.zip" here, so a folder scan passes archives by; one is indexed when it is given
// to scanNordLibraryFiles directly.
const char* const kSupported = "*.npno;*.nsmp;*.nsmp2;*.nsmp3;*.nsmp4;*.ns4p;*.ns4l;*.ns4y;*.ns4n;*.ns4o;*.NPNO;*.NSMP;*.NSMP2;"
                               "*.NSMP3;*.NSMP4;*.NS4P;*.NS4L;*.NS4Y;*.NS4N;*.NS4O;*.ns4b;*.ns4pb;*.ns4pbundle;*.ns4yb;"
                               "*.ns4ybundle;*.ns4nb;*.ns4nbundle;*.ns4ob;*.ns4obundle;*.ns4s;*.ns3b;*.ns2b;*.ne7b;*.ne7pbundle;"
                               "*.ne7sbundle;*.ne7rbundle;*.ne6b;*.ne5b;*.np6b;*.np6pbundle;*.np5b;*.nw2b;*.nw2pbundle;*.no3b;"
                               "*.no3pbundle;*.ng2b;*.ng2pbundle;*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;*.NS4NB;"
                               "*.NS4NBUNDLE;*.NS4OB;*.NS4OBUNDLE;*.NS4S;*.NS3B;*.NS2B;*.NE7B;*.NE7PBUNDLE;*.NE7SBUNDLE;"
                               "*.NE7RBUNDLE;*.NE6B;*.NE5B;*.NP6B;*.NP6PBUNDLE;*.NP5B;*.NW2B;*.NW2PBUNDLE;*.NO3B;*.NO3PBUNDLE;"
                               "*.NG2B;*.NG2PBUNDLE";
constexpr int kMaxScanFiles = 20000;
const char* const kMemBundle = "__MEMBUNDLE__";

bool isPiano(NordFileKind k) { return k == NordFileKind::Piano; }
bool isSample(NordFileKind k) { return k == NordFileKind::Sample || k == NordFileKind::Sample3 || k == NordFileKind::Sample4; }

// A file whose size or modification time changes gets a new key and is read again on the next
// scan; an untouched one keeps its key and is skipped.
juce::String scanKey(const juce::File& f)
{
    return f.getFullPathName() + "|" + juce::String(f.getSize()) + "|" + juce::String(f.getLastModificationTime().toMilliseconds());
}

int categoryFromPath(const juce::String& path) { return pianoTypeFromName(path); }

// Category from a piano file's model type.
int categoryFromModel(int type, const juce::String& path, int current)
{
    // Types outside the table keep a category that is already known and otherwise fall back to the
    // path. Type 7 gives 3 whatever `current` was; type 9 with current 2 stays 2.
    switch (type)
    {
        case 1: case 2: case 3: return 2;
        case 4: case 7: return 3;
        case 5: return 0;
        case 6: return 1;
        case 14: return 4;
        case 15: case 16: return 5;
        default: return current < 0 ? categoryFromPath(path) : current;
    }
}

juce::String cleanedName(const juce::String& name) { return nsmpStreamName(name); }

// For a piano the path decides the category first, and the entry's own word is used when the path
// tells nothing and the word lies in 0..5. If both fail the category stays as the path lookup left
// it, below 0, which the listing treats as "fits any category".
NordLibraryEntry fromBundleEntry(const BundleEntry& e, const juce::File& bundle, const juce::String& path, std::uint32_t identifier)
{
    NordLibraryEntry n;
    n.kind = e.kind;
    n.bundleFile = bundle;
    n.index = e.index;
    n.path = path;
    n.name = e.name;
    // Going through 16 unsigned bits keeps the number non-negative: -1 becomes 65535. Entries
    // scanned from single files are cut to the same range.
    n.number = (std::int32_t) (std::uint16_t) e.number;
    n.identifier = identifier;
    if (isPiano(e.kind))
    {
        n.category = categoryFromPath(e.path);
        if (n.category < 0 && e.wordA >= 0 && e.wordA < 6)
            n.category = e.wordA;
    }
    return n;
}

std::vector<NordLibraryEntry> bundleEntries(const NordBundleArchive& archive, const juce::File& bundle, const juce::String& prefix)
{
    // Full paths are unique keys where the last hash wins; bare names may repeat in different
    // folders, and there emplace keeps the first.
    std::map<juce::String, std::uint32_t> byPath, byName;
    for (const auto& m : archive.meta.entries)
    {
        const auto path = m.name.replaceCharacter('\\', '/').toLowerCase();
        byPath[path] = m.hash;
        const auto name = stripNordFileExtension(nordPathFileName(path)).toLowerCase();
        byName.emplace(name, m.hash);
    }
    std::vector<NordLibraryEntry> out;
    for (const auto& e : archive.entries)
    {
        // The identifier comes from the most specific source that is not 0: the index hash for the
        // full path, then the entry's own identifier, then the index hash for the bare name. 0
        // means none was found, and addLocked then registers no identifier beyond the name hashes.
        const auto p = byPath.find(e.path.toLowerCase());
        std::uint32_t id = p != byPath.end() ? p->second : 0;
        if (id == 0)
            id = e.identifier;
        if (id == 0)
        {
            const auto n = byName.find(e.name.toLowerCase());
            id = n != byName.end() ? n->second : 0;
        }
        out.push_back(fromBundleEntry(e, bundle, prefix + e.path, id));
    }
    return out;
}
} // namespace

// Categories outside 0..5 give the general name, so a caller needs no range check of its own.
juce::String defaultNordPianoName(int category)
{
    static const char* const names[] = { "White Grand", "Amber Upright", "EP1 Low Deep", "Clavinet D6", "DigiGrand 1", "Bells" };
    return category >= 0 && category < 6 ? names[category] : "Nord Grand";
}

// The caller must hold the lock. An entry without a name is dropped, since its hashes and keys
// derive from the name. An entry that is neither piano nor sample is stored but gets no map keys.
void NordLibraryResolver::addLocked(NordLibraryEntry entry)
{
    if (entry.name.isEmpty())
        return;
    const auto variants = buildLibraryNameCandidates(entry.name);
    entry.hash = variants.isEmpty() ? 0 : hashNordLibraryName(variants[0]);
    const auto key = libraryNameKey(entry.name);
    // Taken before push_back, so it is the index the new entry will have. Positions remain right
    // while the deque grows at its end; removing single entries would make the maps point at the
    // wrong ones.
    const auto position = entries.size();
    entries.push_back(entry);
    const auto& e = entries.back();
    // The first spelling is the file's own base name and may take over a hash registered earlier;
    // the looser spellings keep whoever came first. If "White Grand XL 6.3" has claimed "White
    // Grand", a later file really named "White Grand" takes that hash, while a later "White Grand
    // XL 5.4" does not.
    const auto addVariants = [position](std::unordered_map<std::uint32_t, std::size_t>& ids, const juce::StringArray& names, bool replaceFirst) {
        for (int i = 0; i < names.size(); ++i)
        {
            const auto h = hashNordLibraryName(names[i]);
            if (i == 0 && replaceFirst)
                ids[h] = position;
            else
                ids.emplace(h, position);
        }
    };
    if (isPiano(e.kind))
    {
        addVariants(pianoById, variants, true);
        const auto display = e.displayName.trim();
        if (display.isNotEmpty())
        {
            // The display name is a weaker source than the file name, so its spellings fill free
            // hashes and replace none.
            addVariants(pianoById, buildLibraryNameCandidates(display), false);
            pianoByName.emplace(libraryNameKey(display), position);
        }
        if (e.identifier != 0)
            pianoById.emplace(e.identifier, position);
        pianoByName.emplace(key, position);
    }
    else if (isSample(e.kind))
    {
        addVariants(sampleById, variants, true);
        if (e.identifier != 0)
            sampleById.emplace(e.identifier, position);
        sampleByName.emplace(key, position);
    }
}

// Test and insert are one step under the lock, so of two threads with the same key exactly one
// gets true.
bool NordLibraryResolver::markScanned(const juce::String& key)
{
    std::lock_guard<std::mutex> guard(lock);
    return scannedFiles.insert(key).second;
}

bool NordLibraryResolver::isScanned(const juce::String& key) const
{
    std::lock_guard<std::mutex> guard(lock);
    return scannedFiles.count(key) != 0;
}

// The key is recorded under the same lock that adds the entries, so two scans of one file that
// both passed isScanned still index it once. An empty list records its key too, which spares a
// bundle without entries from being opened again.
void NordLibraryResolver::addEntries(const std::vector<NordLibraryEntry>& list, const juce::String& key)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!scannedFiles.insert(key).second)
        return;
    for (const auto& e : list)
        addLocked(e);
}

void NordLibraryResolver::addMemoryBundle(std::shared_ptr<NordBundleArchive> bundle)
{
    if (bundle == nullptr || !bundle->ok)
        return;
    std::lock_guard<std::mutex> guard(lock);
    // The same bundle loaded again (every reload or preview of a sound kept in
    // a nested bundle offers it) is indexed once: a copy per load would grow
    // without end.
    for (const auto& known : memoryBundles)
        if (known == bundle || (known->name == bundle->name && known->memory == bundle->memory))
            return;
    // The number is the bundle's index in memoryBundles and becomes part of each entry's path: the
    // first bundle gives "__MEMBUNDLE__0:" before the inner path. readEntryData parses it back, so
    // bundles must keep their positions, and this prefix and that parser must change together.
    const auto number = memoryBundles.size();
    memoryBundles.push_back(bundle);
    for (const auto& e : bundleEntries(*bundle, {}, kMemBundle + juce::String((juce::int64) number) + ":"))
        addLocked(e);
}

// The returned pointer leads into `entries` and holds good while the caller keeps the lock, which
// is why the public functions return copies. Identifier 0 means "none" and matches nothing.
const NordLibraryEntry* NordLibraryResolver::findByIdLocked(std::uint32_t identifier, bool piano) const
{
    if (identifier == 0)
        return nullptr;
    const auto& ids = piano ? pianoById : sampleById;
    const auto hit = ids.find(identifier);
    if (hit != ids.end())
        return &entries[hit->second];
    // An identifier no entry registered may still be one the catalogue can name. That name is
    // looked up as it stands, so it has to have the form libraryNameKey gives the map keys.
    if (const auto name = findCatalogName(identifier))
    {
        const auto& names = piano ? pianoByName : sampleByName;
        const auto byName = names.find(*name);
        if (byName != names.end())
            return &entries[byName->second];
    }
    return nullptr;
}

// Falls back to the first indexed piano of the category, so scan order decides the substitute. A
// category of -1 turns the fallback off, and identifier 0 goes straight to it; the naming
// functions use both.
const NordLibraryEntry* NordLibraryResolver::findPianoLocked(std::uint32_t identifier, int category) const
{
    if (const auto* e = findByIdLocked(identifier, true))
        return e;
    if (category >= 0)
        for (const auto& e : entries)
            if (isPiano(e.kind) && e.category == category)
                return &e;
    return nullptr;
}

// Works like the piano search with the sample number in place of the category; number 0 turns the
// fallback off.
const NordLibraryEntry* NordLibraryResolver::findSampleLocked(std::uint32_t identifier, int number) const
{
    if (const auto* e = findByIdLocked(identifier, false))
        return e;
    if (number != 0)
        for (const auto& e : entries)
            if (isSample(e.kind) && e.number == number)
                return &e;
    return nullptr;
}

std::optional<NordLibraryEntry> NordLibraryResolver::findPianoEntry(std::uint32_t identifier, int category) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto* e = findPianoLocked(identifier, category);
    return e != nullptr ? std::optional<NordLibraryEntry>(*e) : std::nullopt;
}

std::optional<NordLibraryEntry> NordLibraryResolver::findSampleEntry(std::uint32_t identifier, int number) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto* e = findSampleLocked(identifier, number);
    return e != nullptr ? std::optional<NordLibraryEntry>(*e) : std::nullopt;
}

// Tries the exact piano, the catalogue name, an installed piano of the category and last a default
// name. The first search passes -1 on purpose: with the category, a substitute would hide the
// catalogue's name for the piano the program asked for. With nothing indexed, an unknown
// identifier and category 1 give "Amber Upright".
juce::String NordLibraryResolver::getPianoDisplayName(std::uint32_t identifier, int category) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto label = [](const NordLibraryEntry& e) { return e.displayName.isNotEmpty() ? e.displayName : cleanedName(e.name); };
    if (const auto* e = findPianoLocked(identifier, -1))
        return label(*e);
    if (const auto name = findCatalogName(identifier))
        return formatCatalogDisplayName(*name);
    if (category >= 0)
    {
        if (const auto* e = findPianoLocked(0, category))
            return label(*e);
        if (category < 6)
            return defaultNordPianoName(category);
    }
    return "Nord Grand";
}

NordLibraryEntryInfo NordLibraryResolver::getEntryInfo(std::uint32_t identifier, int category) const
{
    NordLibraryEntryInfo info;
    const auto name = findCatalogName(identifier);
    if (!name)
        return info;
    std::lock_guard<std::mutex> guard(lock);
    // An indexed piano needs no substitute, so the result stays invalid; a match by catalogue name
    // counts as indexed too.
    if (findByIdLocked(identifier, true) != nullptr)
        return info;
    info.valid = true;
    info.name = formatCatalogDisplayName(*name);
    if (category >= 0)
        if (const auto* e = findPianoLocked(0, category))
            info.subtitle = e->displayName.isNotEmpty() ? e->displayName : cleanedName(e->name);
    return info;
}

// The number is held back from the first search so that a sample sharing it can't hide the
// catalogue name.
juce::String NordLibraryResolver::getSampleDisplayName(std::uint32_t identifier, int number) const
{
    std::lock_guard<std::mutex> guard(lock);
    if (const auto* e = findSampleLocked(identifier, 0))
        return cleanedName(e->name);
    if (const auto name = findCatalogName(identifier))
        return formatCatalogDisplayName(*name);
    if (number != 0)
    {
        if (const auto* e = findSampleLocked(0, number))
            return cleanedName(e->name);
        // The cast shows the number as the index stores it: -1 reads "Sample #65535".
        return "Sample #" + juce::String((int) (std::uint16_t) number);
    }
    return "Nord Sample";
}

// A negative category lists all pianos, and a piano of unknown category shows up under every
// category. Entries whose labels reduce to the same key appear once, as the first one indexed.
std::vector<NordLibraryEntry> NordLibraryResolver::listPianoEntries(int category) const
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<NordLibraryEntry> out;
    std::set<juce::String> seen;
    for (const auto& e : entries)
        if (isPiano(e.kind) && (category < 0 || e.category < 0 || e.category == category))
        {
            const auto label = libraryNameKey(e.displayName.isNotEmpty() ? e.displayName : e.name);
            if (seen.insert(label).second)
                out.push_back(e);
        }
    return out;
}

std::vector<NordLibraryEntry> NordLibraryResolver::listSampleEntries() const
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<NordLibraryEntry> out;
    std::set<juce::String> seen;
    for (const auto& e : entries)
        if (isSample(e.kind) && seen.insert(libraryNameKey(e.name)).second)
            out.push_back(e);
    return out;
}

// Tries the entry's own file, then a memory bundle, then a bundle on disk. The marker is looked
// for before bundleFile because memory entries carry no bundle file.
bool NordLibraryResolver::readEntryData(const NordLibraryEntry& entry, juce::MemoryBlock& out) const
{
    if (entry.file != juce::File() && entry.file.existsAsFile())
        return tavrel::outside::readFile(entry.file, kNordBundleEntryMax, out);
    const auto at = entry.path.indexOf(kMemBundle);
    if (at >= 0)
    {
        // "__MEMBUNDLE__<number>:<path>": the number must be a known bundle's.
        const auto rest = entry.path.substring(at + (int) std::strlen(kMemBundle));
        // For "__MEMBUNDLE__3:Pianos/a.npno" the colon is at 1 and the digits are "3". A missing
        // colon gives -1, which jmax turns into an empty number, and the test below refuses it. At
        // most nine digits keep the value well within an integer.
        const auto colon = rest.indexOfChar(':');
        const auto digits = rest.substring(0, juce::jmax(0, colon));
        if (colon <= 0 || digits.length() > 9 || !digits.containsOnly("0123456789"))
            return false;
        std::shared_ptr<NordBundleArchive> bundle;
        {
            // The lock covers just the copying of the pointer. The copy keeps the archive alive
            // during the read even if clear() runs meanwhile.
            std::lock_guard<std::mutex> guard(lock);
            const auto number = (std::size_t) digits.getLargeIntValue();
            if (number >= memoryBundles.size())
                return false;
            bundle = memoryBundles[number];
        }
        return bundle->readEntry(entry.index, out);
    }
    if (entry.bundleFile != juce::File() && entry.bundleFile.existsAsFile())
    {
        NordBundleArchive archive;
        return archive.open(entry.bundleFile) && archive.readEntry(entry.index, out);
    }
    return false;
}

// Returns a cached bank or decodes a new one, and null when decoding fails or gives no zones.
// Failures are not cached, so the next call tries again.
template <typename Bank>
std::shared_ptr<Bank> NordLibraryResolver::loadBank(const NordLibraryEntry& entry,
                                                    std::vector<std::pair<juce::String, std::shared_ptr<Bank>>>& cache, std::size_t limit)
{
    const auto key = libraryEntryCacheKey(entry);
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [k, bank] : cache)
            if (k == key)
                return bank;
    }
    auto bank = std::make_shared<Bank>();
    bool ok = false;
    if (entry.file != juce::File() && entry.file.existsAsFile())
        ok = bank->loadFile(entry.file);
    else
    {
        juce::MemoryBlock data;
        ok = readEntryData(entry, data) && bank->loadFromMemory(data.getData(), data.getSize(), entry.name);
    }
    if (!ok || !bank->loaded || bank->zones.empty())
        return nullptr;

    // Decoding ran without the lock, so another thread may have stored the same bank meanwhile;
    // the cache is therefore searched again before adding. A use count of 1 means the cache is the
    // sole owner, and under this lock nobody can fetch a new copy from it. With 16 pianos cached,
    // the first unheld one goes and the loop stops at 15; if all are held, the cache grows past
    // its limit.
    std::lock_guard<std::mutex> guard(lock);
    // Oldest first, and never a bank a channel still holds.
    for (auto it = cache.begin(); cache.size() >= limit && it != cache.end();)
        it = it->second.use_count() == 1 ? cache.erase(it) : std::next(it);
    // The newer bank takes the slot and keeps the key unique; whoever got the earlier one goes on
    // using it through its own pointer.
    for (auto& [k, cached] : cache)
        if (k == key)
        {
            cached = bank;
            return bank;
        }
    cache.emplace_back(key, bank);
    return bank;
}

std::shared_ptr<NpnoBank> NordLibraryResolver::loadPianoBank(const NordLibraryEntry& entry)
{
    return loadBank(entry, pianoCache, kPianoCacheSize);
}

std::shared_ptr<NsmpBank> NordLibraryResolver::loadSampleBank(const NordLibraryEntry& entry)
{
    auto bank = loadBank(entry, sampleCache, kSampleCacheSize);
    // A bank with zones but no samples can't sound, so it counts as a failure here although
    // loadBank has cached it.
    return bank != nullptr && !bank->samples.empty() ? bank : nullptr;
}

// The temporary entry is not indexed. The cache key comes from the file itself, so a piano also
// loaded through its library entry shares one bank.
std::shared_ptr<NpnoBank> NordLibraryResolver::loadPianoBankByPath(const juce::File& file)
{
    NordLibraryEntry e;
    e.kind = NordFileKind::Piano;
    e.file = file;
    e.name = stripNordFileExtension(file.getFileName());
    return loadPianoBank(e);
}

std::shared_ptr<NsmpBank> NordLibraryResolver::loadSampleBankByPath(const juce::File& file)
{
    NordLibraryEntry e;
    e.kind = detectNordFileKind(file);
    e.file = file;
    e.name = stripNordFileExtension(file.getFileName());
    return loadSampleBank(e);
}

// Everything goes under one lock: maps left behind would point at missing entries, and keys left
// in scannedFiles would stop the next scan from indexing those files again. Banks still held
// elsewhere outlive the cache.
void NordLibraryResolver::clear()
{
    std::lock_guard<std::mutex> guard(lock);
    entries.clear();
    pianoById.clear();
    sampleById.clear();
    pianoByName.clear();
    sampleByName.clear();
    scannedFiles.clear();
    memoryBundles.clear();
    pianoCache.clear();
    sampleCache.clear();
}

std::size_t NordLibraryResolver::size() const
{
    std::lock_guard<std::mutex> guard(lock);
    return entries.size();
}

std::size_t NordLibraryResolver::cachedPianoBanks() const
{
    std::lock_guard<std::mutex> guard(lock);
    return pianoCache.size();
}

// Unsupported, unrecognised or unopenable files return without recording a key, so a later scan
// looks at them again.
void scanNordLibraryFiles(NordLibraryResolver& resolver, const juce::File& file)
{
    if (!tavrel::outside::isRegularFile(file))
        return;
    const auto extension = file.getFileExtension().toLowerCase();
    if (!isNordLibraryFileExtension(extension) && extension != ".zip")
        return;
    const auto key = scanKey(file);
    if (resolver.isScanned(key))
        return;
    std::uint8_t head[48] {};
    int got = 0;
    NordFileKind kind = NordFileKind::Unknown;
    if (extension == ".zip")
        kind = detectNordFileKind(file);
    else
    {
        tavrel::outside::RegularFileInput in(file);
        if (in.openedOk())
            got = juce::jmax(0, in.read(head, (int) sizeof(head)));
        // Fewer than 8 bytes count as no data at all, which leaves the extension as the only
        // evidence.
        kind = classifyNordFileData(got >= 8 ? head : nullptr, got >= 8 ? (std::size_t) got : 0, extension);
    }
    if (kind == NordFileKind::Unknown)
        return;
    if (kind == NordFileKind::Bundle || isNordBundleExtension(extension))
    {
        NordBundleArchive archive;
        if (archive.open(file))
            resolver.addEntries(bundleEntries(archive, file, {}), key);
        return;
    }
    NordLibraryEntry e;
    e.kind = kind;
    e.file = file;
    e.name = stripNordFileExtension(file.getFileName());
    // For a ".zip" nothing was read into `head`, so `got` is 0 and the header fields are not used.
    const auto header = readCbinHeader(head, (std::size_t) got);
    if (got >= 28 && header.found)
    {
        e.identifier = header.payloadLength;
        // The two words form one number: wordA 3 and wordB 7 give 307. The mask drops the top two
        // bits of a 16-bit wordA.
        if (isSample(kind))
            e.number = (std::uint16_t) (header.wordB + 100 * (header.wordA & 0x3FFF));
        if (isPiano(kind) && header.wordA < 6)
            e.category = header.wordA;
    }
    if (isPiano(kind))
    {
        const auto info = readNpnoInfoFromFile(file);
        if (info.valid)
        {
            e.displayName = info.variant.isNotEmpty() ? info.name + " " + info.variant : info.name;
            // A header category of 0 is doubted when the model type says otherwise: type 6 changes
            // it to 1. Type 5 means 0 anyway, and type 0 gives no evidence.
            if (e.category < 0 || (e.category == 0 && info.modelType != 0 && info.modelType != 5))
                e.category = categoryFromModel(info.modelType, file.getFullPathName(), e.category);
        }
        else if (e.category < 0)
            e.category = categoryFromPath(file.getFullPathName());
    }
    resolver.addEntries({ e }, key);
}

// Depth 0 takes the folder's own files, and a negative depth does nothing.
void scanNordLibrary(NordLibraryResolver& resolver, const juce::File& folder, int depth)
{
    if (!folder.isDirectory() || depth < 0)
        return;
    juce::Array<juce::File> files;
    std::function<void(const juce::File&, int)> walk = [&](const juce::File& dir, int level) {
        for (const auto& f : dir.findChildFiles(juce::File::findFiles, false, kSupported))
        {
            if (files.size() >= kMaxScanFiles)
                return;
            if (!f.getFileNameWithoutExtension().endsWith(" (importando)") && tavrel::outside::isRegularFile(f))
                files.add(f);
        }
        // Linked folders are not followed, as one could lead back to a parent and repeat the same
        // files.
        if (level < depth)
            for (const auto& d : dir.findChildFiles(juce::File::findDirectories, false))
                if (files.size() < kMaxScanFiles && !d.isSymbolicLink())
                    walk(d, level + 1);
    };
    walk(folder, 0);
    // Sorting by path makes the index order repeatable. That order decides which piano stands in
    // for a category and which of several equal names is listed.
    std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    for (const auto& f : files)
        scanNordLibraryFiles(resolver, f);
}
} // namespace tavreldaw::nord
