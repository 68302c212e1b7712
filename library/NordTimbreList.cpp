#include "library/NordTimbreList.h"

#include "library/SoundCategories.h"
#include "library/SoundNames.h"
#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NordNestedBundleEntry.h"
#include "nord/engine/formats/NpnoInfo.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/memory/NordProgramMemory.h"
#include "platform/OutsideBytes.h"

#include <algorithm>
#include <functional>
#include <map>

namespace nord = tavreldaw::nord;

namespace
{
const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
const char* const stageGroup = "NORD STAGE / LIBRARY";

const char* const soundExtensions[] = { ".npno", ".nsmp", ".nsmp2", ".nsmp3", ".nsmp4",
                                        ".ns4p", ".ns4l", ".ns4y",  ".ns4n",  ".ns4o" };
const char* const bundleExtensions[] = { ".ns4b",       ".ns4pb",      ".ns4pbundle", ".ns4yb",      ".ns4ybundle",
                                         ".ns4nb",      ".ns4nbundle", ".ns4ob",      ".ns4obundle", ".ns4s",
                                         ".ns3b",       ".ns2b",       ".ne7b",       ".ne7pbundle", ".ne7sbundle",
                                         ".ne7rbundle", ".ne6b",       ".ne5b",       ".np6b",       ".np6pbundle",
                                         ".np5b",       ".nw2b",       ".nw2pbundle", ".no3b",       ".no3pbundle",
                                         ".ng2b",       ".ng2pbundle" };

bool isSampleExtension(const juce::String& x)
{
    return x == ".nsmp" || x == ".nsmp2" || x == ".nsmp3" || x == ".nsmp4" || x == ".ns4y";
}

bool isProgramExtension(const juce::String& x)
{
    return x == ".ns4p" || x == ".ns4l";
}

bool isSafeBundlePath(const juce::String& path)
{
    const auto parts = juce::StringArray::fromTokens(path.replaceCharacter('\\', '/'), "/", {});
    return !parts.contains("..") && !path.startsWithChar('/');
}

// The file extension of an entry path, lower case with its dot.
juce::String entryExtension(const juce::String& path)
{
    const auto last = nord::nordPathFileName(path.replaceCharacter('\\', '/'));
    const int dotAt = last.lastIndexOfChar('.');
    return dotAt >= 0 ? last.substring(dotAt).toLowerCase() : juce::String();
}

juce::String entryDisplayName(const nord::BundleEntry& entry)
{
    return entry.name.isNotEmpty()
               ? entry.name
               : nord::stripNordFileExtension(nord::nordPathFileName(entry.path.replaceCharacter('\\', '/')));
}

// A bundle larger than this, kept inside another, is not opened while the list
// is built (it is read whole into memory): one that carries pianos is offered
// through its outer file only.
constexpr juce::int64 largestListedNestedBundle = 64 * 1024 * 1024;

template <typename Layer, typename Section>
bool layerOn(const Layer& layer, const Section& section)
{
    return (layer.onPanelA != 0 && section.sectionOnPanelA != 0)
           || (layer.onPanelB != 0 && section.sectionOnPanelB != 0);
}

// A piano file found while building, before it is sorted.
struct NordPianoCandidate
{
    juce::File file;
    nord::NpnoInfo info;
    juce::String group, category;
    int sortGroup = 0, modelRank = 0, kind = 0;
};

int versionRank(std::uint16_t version)
{
    return version == 0xFFFF ? 0 : version;
}

// Whether candidate b should replace a, a copy of the same piano.
bool betterCopy(const nord::NpnoInfo& b, const nord::NpnoInfo& a)
{
    if (b.sizeIndex != a.sizeIndex)
        return b.sizeIndex > a.sizeIndex;
    if (versionRank(b.version) != versionRank(a.version))
        return versionRank(b.version) > versionRank(a.version);
    return b.modelCode2 > a.modelCode2;
}

NordPianoCandidate pianoCandidate(const juce::File& f)
{
    NordPianoCandidate c;
    c.file = f;
    c.info = nord::readNpnoInfoFromFile(f);
    const bool electric = isElectricPianoName(c.info.name);
    switch (c.info.modelType)
    {
        case 5:
            c.group = juce::String::fromUTF8("NORD PIANO \xc2\xb7 GRAND"), c.category = "PIANOS", c.sortGroup = 0,
            c.kind = 9;
            break;
        case 6:
            c.group = juce::String::fromUTF8("NORD PIANO \xc2\xb7 UPRIGHT"), c.category = "PIANOS", c.sortGroup = 1,
            c.kind = 9;
            break;
        case 1:
            c.group = juce::String::fromUTF8("NORD PIANO \xc2\xb7 ELECTRIC & DIGITAL"), c.category = "PIANOS";
            c.sortGroup = 2, c.kind = electric ? 1 : 9;
            break;
        case 4:
        case 7:
            c.group = juce::String::fromUTF8("NORD PIANO \xc2\xb7 CLAV & HARPSI"), c.category = "EP & TECLAS",
            c.sortGroup = 3, c.kind = 1;
            break;
        case 16:
            c.group = juce::String::fromUTF8("NORD PIANO \xc2\xb7 CLAV & HARPSI"), c.category = "EP & TECLAS",
            c.sortGroup = 4, c.kind = 7;
            break;
        default:
            c.group = juce::String::fromUTF8("NORD PIANO \xc2\xb7 ELECTRIC & DIGITAL"), c.category = "EP & TECLAS";
            c.sortGroup = 2, c.kind = electric ? 1 : 9;
            break;
    }
    const auto name = c.info.name.isNotEmpty() ? c.info.name : nord::stripNordFileExtension(f.getFileName());
    c.info.name = name;
    c.modelRank = pianoModelRank(name);
    return c;
}

// What the list takes from a bundle: its entries and, for a bundle the program
// memory offers, the programs of the bundles kept inside it (depth first, in
// archive order), each with the path the loader follows from the outer file.
struct NestedProgram
{
    juce::String path, display, extension;
};

struct BundleRead
{
    std::vector<nord::BundleEntry> entries;
    std::vector<NestedProgram> nested;
};

BundleRead readBundle(const juce::File& b, bool withNested)
{
    BundleRead read;
    read.entries = nord::listBundleEntries(b);
    if (!withNested)
        return read;
    const auto limit = (size_t) NordTimbreList::maximumPairs;
    std::function<void(const nord::NordBundleArchive&, const juce::String&, int)> addNested =
        [&](const nord::NordBundleArchive& holder, const juce::String& prefix, int depth) {
            for (const auto& nested : holder.entries)
            {
                if (read.nested.size() >= limit || depth >= nord::kMaxNestedBundleDepth)
                    return;
                if (nested.kind != nord::NordFileKind::Bundle || !isSafeBundlePath(nested.path) || nested.size <= 0
                    || nested.size > largestListedNestedBundle)
                    continue;
                juce::MemoryBlock bytes;
                nord::NordBundleArchive inner;
                const auto nestedPath = prefix.isEmpty() ? nested.path.replaceCharacter('\\', '/')
                                                         : nord::joinNestedEntryPath(prefix, nested.path);
                if (!holder.readEntry(nested.index, bytes, largestListedNestedBundle)
                    || !inner.openFromMemory(bytes.getData(), bytes.getSize(),
                                             nord::nordPathFileName(nested.path.replaceCharacter('\\', '/'))))
                    continue;
                for (const auto& entry : inner.entries)
                {
                    if (read.nested.size() >= limit)
                        return;
                    const int kind = (int) entry.kind;
                    if ((kind != 5 && kind != 6) || !isSafeBundlePath(entry.path))
                        continue;
                    read.nested.push_back({ nord::joinNestedEntryPath(nestedPath, entry.path), entryDisplayName(entry),
                                            entryExtension(entry.path) });
                }
                addNested(inner, nestedPath, depth + 1);
            }
        };
    nord::NordBundleArchive outer;
    if (outer.open(b))
        addNested(outer, {}, 0);
    return read;
}

// A program file small enough to be one, read whole (empty when it is not).
constexpr juce::int64 largestProgram = 4096;

juce::MemoryBlock programBytesOf(const juce::File& f)
{
    juce::MemoryBlock bytes;
    if (f.existsAsFile() && f.getSize() > 48 && f.getSize() <= largestProgram
        && !tavrel::outside::readFile(f, largestProgram, bytes))
        bytes.reset();
    return bytes;
}

// A file's reading through the list's bounded reads, or in place without them.
template <typename T>
std::optional<T> readWithin(const std::shared_ptr<BoundedFileReads>& reads, const juce::File& f, const char* what,
                            std::function<T()> reading)
{
    if (reads == nullptr)
        return reading();
    return reads->read<T>(f, what, std::move(reading));
}
} // namespace

bool isElectricPianoName(const juce::String& text)
{
    const auto t = text.toLowerCase();
    return containsAny(t, { "electric", "tines", "rhodes", "dx legend" }) || t.startsWith("ep ") || t.endsWith(" ep");
}

juce::String NordTimbreList::searchWildcard()
{
    juce::StringArray patterns;
    for (auto* x : soundExtensions)
        patterns.add(juce::String("*") + x);
    for (auto* x : soundExtensions)
        patterns.add("*" + juce::String(x).toUpperCase());
    for (auto* x : bundleExtensions)
        patterns.add(juce::String("*") + x);
    for (auto* x : bundleExtensions)
        patterns.add("*" + juce::String(x).toUpperCase());
    return patterns.joinIntoString(";");
}

juce::Array<juce::File> NordTimbreList::findFiles(const juce::Array<juce::File>& folders, const juce::String& wildcard,
                                                  int depth, int limit)
{
    juce::StringArray paths;
    for (const auto& folder : folders)
        NordProgramMemory::scanFolderTree(folder, depth, wildcard, limit, paths);
    paths.sort(false);
    juce::Array<juce::File> out;
    for (const auto& p : paths)
        out.add(juce::File(p));
    return out;
}

int NordTimbreList::indexOf(int id) const noexcept
{
    const int k = id - baseId;
    return id >= baseId && id < importId && k < (int) files.size() ? k : -1;
}

int NordTimbreList::idFor(const juce::String& fullPath, const juce::String& entryPath) const
{
    if (fullPath.isEmpty())
        return 0;
    const auto entry = entryPath.replaceCharacter('\\', '/');
    for (size_t k = 0; k < files.size(); ++k)
        if (files[k].file.getFullPathName() == fullPath
            && (entry.isEmpty() || files[k].entryPath.replaceCharacter('\\', '/') == entry))
            return baseId + (int) k;
    return 0;
}

void NordTimbreList::build(const juce::Array<juce::File>& presenceFolders, const juce::Array<juce::File>& searchFolders)
{
    files.clear();
    pianoEntries.clear();
    otherEntries.clear();
    pianoFilesPresent = !findFiles(presenceFolders, "*.npno;*.NPNO", searchDepth, 1).isEmpty();

    const auto found = findFiles(searchFolders, searchWildcard(), searchDepth, maximumFiles);
    NordProgramMemory memory;
    NordProgramMemory::load(memory);
    auto inMemory = [&memory](const juce::File& f) {
        return !memory.listExists || NordProgramMemory::listContainsPath(memory.paths, f);
    };
    auto removed = [&memory](const juce::File& f, const juce::String& entry) {
        return memory.removed.count(NordProgramMemory::entryKey(f, entry)) != 0;
    };

    std::vector<juce::File> bundles, others;
    std::vector<NordPianoCandidate> pianos;
    std::map<juce::String, size_t> pianoByName;
    for (const auto& f : found)
    {
        const auto x = f.getFileExtension().toLowerCase();
        if (nord::isNordBundleExtension(x))
            bundles.push_back(f);
        else if (x == ".npno")
        {
            auto read = readWithin<NordPianoCandidate>(reads, f, "npno", [f] { return pianoCandidate(f); });
            if (!read)
                continue;
            auto c = std::move(*read);
            const auto key = c.info.name.toLowerCase();
            if (auto it = pianoByName.find(key); it == pianoByName.end())
            {
                pianoByName[key] = pianos.size();
                pianos.push_back(std::move(c));
            }
            else if (betterCopy(c.info, pianos[it->second].info))
                pianos[it->second] = std::move(c);
        }
        else if (isProgramExtension(x))
        {
            if (inMemory(f) && !removed(f, {}))
                others.push_back(f);
        }
        else
            others.push_back(f);
    }

    std::stable_sort(pianos.begin(), pianos.end(), [](const NordPianoCandidate& a, const NordPianoCandidate& b) {
        if (a.sortGroup != b.sortGroup)
            return a.sortGroup < b.sortGroup;
        if (a.modelRank != b.modelRank)
            return a.modelRank < b.modelRank;
        if (const int n = a.info.name.compareNatural(b.info.name, false); n != 0)
            return n < 0;
        return a.info.sizeIndex > b.info.sizeIndex;
    });
    for (const auto& c : pianos)
    {
        if ((int) files.size() >= maximumPairs)
            break;
        files.push_back({ c.file, {} });
        TimbrePickerEntry e;
        e.id = baseId + (int) files.size() - 1;
        e.name = c.info.name;
        e.source = c.group;
        e.kind = c.kind;
        e.categoryKey = c.category;
        e.subtitle = c.info.getDisplayName();
        if (e.subtitle.isEmpty())
            e.subtitle = juce::String::fromUTF8("Nord Piano Library \xc2\xb7 NPNO");
        pianoEntries.push_back(std::move(e));
    }

    for (const auto& f : others)
    {
        const auto x = f.getFileExtension().toLowerCase();
        if (!isProgramExtension(x))
        {
            addNordFileEntry(f, {}, nord::stripNordFileExtension(f.getFileName()), x, {});
            continue;
        }
        const auto bytes = readWithin<juce::MemoryBlock>(reads, f, "program", [f] { return programBytesOf(f); });
        if (bytes)
            addNordFileEntry(f, {}, nord::stripNordFileExtension(f.getFileName()), x, {}, &*bytes);
    }

    for (const auto& b : bundles)
    {
        if ((int) files.size() >= maximumPairs)
            break;
        const bool offered = inMemory(b);
        const auto read = readWithin<BundleRead>(reads, b, offered ? "bundle+nested" : "bundle",
                                                 [b, offered] { return readBundle(b, offered); });
        if (!read)
            continue;
        const auto& entries = read->entries;
        const auto extra = b.getFileNameWithoutExtension();
        bool added = false;
        for (int pass = 1; pass <= 2; ++pass)
            for (const auto& entry : entries)
            {
                if ((int) files.size() >= maximumPairs)
                    break;
                const int kind = (int) entry.kind;
                const bool take = pass == 1 ? ((kind >= 1 && kind <= 4) || (kind >= 7 && kind <= 9))
                                            : ((kind == 5 || kind == 6) && offered && !removed(b, entry.path));
                // An entry whose path would lead out of its bundle is never offered.
                const auto parts = juce::StringArray::fromTokens(entry.path.replaceCharacter('\\', '/'), "/", {});
                if (!take || parts.contains("..") || entry.path.startsWithChar('/'))
                    continue;
                const auto last = nord::nordPathFileName(entry.path.replaceCharacter('\\', '/'));
                const auto display = entry.name.isNotEmpty() ? entry.name : nord::stripNordFileExtension(last);
                const int dotAt = last.lastIndexOfChar('.');
                const auto x = dotAt >= 0 ? last.substring(dotAt).toLowerCase() : juce::String();
                if (kind == 1)
                {
                    // A piano already listed as a loose file is not offered twice.
                    const auto lower = display.toLowerCase();
                    bool known = false;
                    for (const auto& c : pianos)
                        known = known || lower.contains(c.info.name.toLowerCase());
                    if (known)
                        continue;
                }
                addNordFileEntry(b, entry.path, display, x, extra);
                added = true;
            }
        // The programs of a bundle kept inside this one are offered under their
        // own names, each named from the outer file through the nested
        // bundle's path (the path the loader follows), so a search for the
        // program's name finds it, not only one for the outer file's.
        for (const auto& nested : read->nested)
        {
            if ((int) files.size() >= maximumPairs)
                break;
            if (removed(b, nested.path))
                continue;
            addNordFileEntry(b, nested.path, nested.display, nested.extension, extra);
            added = true;
        }
        if (!added && offered && (int) files.size() < maximumPairs)
            addNordFileEntry(b, {}, extra, b.getFileExtension().toLowerCase(), {});
    }

    otherEntries.push_back(importEntry());
}

TimbrePickerEntry NordTimbreList::importEntry()
{
    TimbrePickerEntry import;
    import.id = importId;
    import.name = "Importar arquivo Nord (.npno/.nsmp/.ns4p/.ns4b)...";
    import.source = stageGroup;
    import.categoryKey = "OUTROS";
    import.subtitle = "Importar Piano, Sample/Pad, Program ou Bundle da Nord";
    import.importAction = true;
    return import;
}

void NordTimbreList::addNordFileEntry(const juce::File& f, const juce::String& entryPath, const juce::String& display,
                                      const juce::String& x, const juce::String& extra,
                                      const juce::MemoryBlock* programBytes)
{
    if ((int) files.size() >= maximumPairs)
        return;
    files.push_back({ f, entryPath });
    const int k = (int) files.size() - 1;
    juce::String artworkKey, position, model, organMarker;

    // A program file small enough to be one is read for its bank position,
    // the piano model it plays and whether it is an organ sound.
    if (isProgramExtension(x) && entryPath.isEmpty())
    {
        const auto bytes = programBytes != nullptr ? *programBytes : programBytesOf(f);
        if (bytes.getSize() > 0)
        {
            const auto p = nord::parseStage4Container(bytes.getData(), bytes.getSize(), f.getFileName());
            if (p.ok)
            {
                if (p.kind == nord::NordFileKind::Program)
                    position = NordProgramMemory::positionLabel(p.header.wordA, p.header.wordB);
                const bool organOn = layerOn(p.organ.layers[0], p.organ) || layerOn(p.organ.layers[1], p.organ);
                bool otherOn = false;
                for (const auto& l : p.piano.layers)
                    otherOn = otherOn || layerOn(l, p.piano);
                for (const auto& l : p.synth.layers)
                    otherOn = otherOn || layerOn(l, p.synth);
                if (organOn && !otherOn)
                    organMarker = "organ";
                for (const auto& l : p.piano.layers)
                {
                    if (l.pianoId == 0 || !layerOn(l, p.piano))
                        continue;
                    const auto n = pianoDisplayName ? pianoDisplayName(l.pianoId, l.pianoType) : juce::String();
                    if (n.isNotEmpty() && hasArtwork && hasArtwork(n))
                    {
                        artworkKey = model = n;
                        break;
                    }
                    if (model.isEmpty() && n.isNotEmpty() && n != "Nord Piano")
                        model = n;
                }
            }
        }
    }

    const auto category = instrumentKindFromName(display + " " + model + " " + organMarker,
                                                 entryPath.isNotEmpty() ? entryPath : f.getFullPathName(), x);
    const auto upper = x.fromFirstOccurrenceOf(".", false, false).toUpperCase();
    juce::String subtitle;
    if (x == ".npno" || x == ".ns4n")
        subtitle = "Nord Piano" + dot + upper;
    else if (isSampleExtension(x))
        subtitle = "Nord Sample/Pad" + dot + upper;
    else if (x == ".ns4o")
        subtitle = "Nord Organ" + dot + "NS4O";
    else if (isProgramExtension(x))
        subtitle = (position.isNotEmpty() ? position + dot : juce::String()) + "Nord Stage 4"
                   + (model.isNotEmpty() ? dot + model : juce::String());
    else
        subtitle = "Nord Bundle" + dot + upper;
    if (extra.isNotEmpty())
        subtitle += dot + extra;

    TimbrePickerEntry e;
    e.id = baseId + k;
    e.name = display;
    e.source = stageGroup;
    e.kind =
        (x != ".npno" && x != ".ns4n" && artworkKey.isEmpty()) ? timbreArtworkKind(display + " " + organMarker) : 9;
    e.categoryKey = category;
    e.subtitle = subtitle;
    e.artworkKey = artworkKey;
    otherEntries.push_back(std::move(e));
}

juce::String instrumentKindFromName(const juce::String& text, const juce::String& path, const juce::String& x)
{
    const auto k = (text + " " + path).toLowerCase();
    if (x == ".ns4o")
        return "ORGAOS";
    if (x == ".npno" || x == ".ns4n")
    {
        if (containsAny(k, { "epiano", "electric", "rhodes", "wurli", "clav", "harpsi", "mk i", "mk ii", "mk v", "dx7",
                             "digi", "mk80", "mks" }))
            return "EP & TECLAS";
        return categoryFromRawLabel(text) == "EP & TECLAS" ? juce::String("EP & TECLAS") : juce::String("PIANOS");
    }
    if (containsAny(k, { "str__", "string", "violin", "viola", "cello" })
        || containsAny(k, { "orchestr", "chamber", "quartet", "mellotron str" }))
        return "STRINGS";
    if (containsAny(k, { "bell", "marimba", "vibe", "vibraphone" })
        || containsAny(k, { "celesta", "glock", "kalimba", "mallet", "chime", "music box" }))
        return "BELLS";
    if (containsAny(k, { "organ", "b3" }) || containsAny(k, { "farfisa", "vox", "pipe org", "drawbar" }))
        return "ORGAOS";
    if (containsAny(k, { "brass", "trumpet", "trombone", "horn", "sax", "lead", "saw", "square", "arp", "pluck", "bass",
                         "moog", "prophet", "oberheim" }))
        return "LEADS & SYNTHS";
    if (isSampleExtension(x))
    {
        const auto c = categoryFromRawLabel(text);
        return c == "OUTROS" || c == "PIANOS" ? juce::String("PADS") : c;
    }
    if (!isProgramExtension(x))
        return "OUTROS";
    if (containsAny(k, { "pad", "choir", "worship", "shimmer", "ambient", "atmos" }))
        return "PADS";
    if (containsAny(k, { "ep ", "rhodes", "wurli", "clav", "dx" }))
        return "EP & TECLAS";
    if (containsAny(k, { "grand", "upright", "piano", "felt", "white", "royal" }))
        return "PIANOS";
    return categoryFromRawLabel(text);
}

int pianoModelRank(const juce::String& name)
{
    struct Row
    {
        const char* a;
        const char* b;
        int rank;
    };
    static const Row rows[] = {
        { "white grand", nullptr, 1 },
        { "royal grand", nullptr, 2 },
        { "soft grand", nullptr, 3 },
        { "studio grand 2", nullptr, 4 },
        { "studio grand 1", nullptr, 5 },
        { "velvet grand", nullptr, 6 },
        { "silver grand", nullptr, 7 },
        { "grand imperial", nullptr, 8 },
        { "grand lady", nullptr, 9 },
        { "bright grand", nullptr, 10 },
        { "italian grand", nullptr, 11 },
        { "concert grand", nullptr, 12 },
        { "felt upright", nullptr, 20 },
        { "amber upright", nullptr, 21 },
        { "pearl upright", nullptr, 22 },
        { "grand upright", nullptr, 23 },
        { "black upright", nullptr, 24 },
        { "baby upright", nullptr, 25 },
        { "mellow upright", nullptr, 26 },
        { "queen upright", nullptr, 27 },
        { "ep8", "nefertiti", 40 },
        { "ep9", "stockholm", 41 },
        { "ep7", "amped tines", 42 },
        { "ep6", "sparkletop", 43 },
        { "ep5", "bright tines", 44 },
        { "ep1", nullptr, 45 },
        { "ep2", nullptr, 46 },
        { "ep3", nullptr, 47 },
        { "ep4", nullptr, 48 },
        { "wurlitzer", nullptr, 55 },
        { "cp80", "electric grand", 60 },
        { "mk80", nullptr, 65 },
        { "mks20", "mks-20", 66 },
        { "digi", nullptr, 67 },
        { "dx", nullptr, 68 },
    };
    const auto n = name.toLowerCase();
    for (const auto& r : rows)
        if (n.contains(r.a) || (r.b != nullptr && n.contains(r.b)))
            return r.rank;
    return 200;
}
