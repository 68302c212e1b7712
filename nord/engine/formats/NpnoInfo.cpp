/*
 * Reads what describes a piano file from its first bytes: names, size tag, model, category and
 * version. readNpnoInfo checks the header and the chunk, splits the stored name, takes the size
 * tag and then a version word off a copy of the variant, and expands what remains into a model
 * name. readNpnoInfoFromFile feeds it the head of a file and keeps valid results in a table shared
 * by the whole process under a lock.
 */
#include "nord/engine/formats/NpnoInfo.h"
#include "platform/OutsideBytesFile.h"

#include "nord/engine/formats/NordBundleMeta.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/detail/BigEndian.h"

#include <cstring>
#include <map>
#include <mutex>

namespace tavreldaw::nord
{
namespace
{
using detail::be16;

// Splits at any of the separator characters and drops empty pieces, so runs of spaces count as
// one. No quote characters are given, so quotes are plain text.
juce::StringArray piecesOf(const juce::String& text, const char* separators)
{
    juce::StringArray pieces;
    pieces.addTokens(text.trim(), separators, "");
    pieces.removeEmptyStrings();
    return pieces;
}

// text must be lower case with single spaces, because expandNpnoModelName compares it with a name
// brought to that form.
struct Abbreviation
{
    const char* text;
    const char* model;
};

const Abbreviation abbreviations[] = {
    { "stw b", "Steinway B" },
    { "stw d", "Steinway D" },
    { "stw 130", "Steinway K-132" },
    { "yas6", "Yamaha S6" },
    { "yac7", "Yamaha C7" },
    { "yac7 ver2", "Yamaha C7" },
    { "ya g2", "Yamaha G2" },
    { "yas4", "Yamaha S4" },
    { "ya su118", "Yamaha SU118" },
    { "yamaha m5j", "Yamaha M5J" },
    { "blu 1", "Bluthner Model 1" },
    { "model1", "Bluthner Model 1" },
    { "gr 120", "Grotrian 120" },
    { "grt 120", "Grotrian 120" },
    { "bos imp", "Bosendorfer Imperial" },
    { "bdrf c130", "Bosendorfer C130" },
    { "a.walter", "Anton Walter" },
    { "faz", "Fazioli F212" },
    { "1967", "Sparkletop 1967" },
    { "vintage67", "Sparkletop 1967" },
    { "200a", "Wurlitzer 200A" },
    { "200a amp", "Wurlitzer 200A Amped" },
    { "amped", "Wurlitzer 200A Amped" },
    { "cp80", "Yamaha CP80" },
    { "cp80 amp", "Yamaha CP80 Amped" },
    { "elecgrand", "Electric Grand" },
    { "stage mk1", "Rhodes Stage Mk I" },
    { "stage mk2", "Rhodes Stage Mk II" },
    { "amped mk1", "Rhodes Mk I Amped" },
    { "suitcase", "Rhodes Suitcase" },
    { "closideal", "Close Ideal" },
    { "custommod", "Custom Mod" },
    { "long stri", "Long String" },
    { "1976 mk i", "Rhodes Mk I 1976" },
};

struct InfoCache
{
    std::mutex lock;
    std::map<juce::String, NpnoInfo> table;
};

InfoCache& infoCache()
{
    static InfoCache cache;
    return cache;
}

constexpr std::size_t kInfoCacheLimit = 4096;
// Enough for the furthest field read: a chunk at its last allowed offset, 128, plus 1570 bytes
// ends at 1698.
constexpr int kInfoBytes = 2048;
} // namespace

bool isNpnoTag(const char tag[4]) noexcept
{
    for (const char* t : { "npno", "NPNO", "npdl", "NPDL" })
        if (std::memcmp(tag, t, 4) == 0)
            return true;
    return false;
}

// Looks at offsets 16 to 128 and gives the place of the tag itself, from which field offsets are
// counted. The minimum of 20 bytes keeps length - 4 from falling below the first offset tried.
std::optional<std::size_t> findCnspChunk(const void* bytes, std::size_t length) noexcept
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (p == nullptr || length < 20)
        return std::nullopt;
    const auto last = std::min<std::size_t>(length - 4, 128);
    for (std::size_t t = 16; t <= last; ++t)
        if (std::memcmp(p + t, "CNSP", 4) == 0)
            return t;
    return std::nullopt;
}

juce::String normaliseNordName(const juce::String& text) { return piecesOf(text, " \t\r\n").joinIntoString(" "); }

// Values from 1000 on are divided by four: 2120 becomes 530, while 530 stays 530.
int npnoVersionNumber(std::uint16_t version) noexcept { return version >= 1000 ? version >> 2 : version; }

// The stored text takes up to 96 bytes and needs no terminator, so the chunk must hold at least 28
// + 96 = 124 bytes. "Studio Grand#YaC7 Lrg" splits into "Studio Grand" and "YaC7 Lrg"; a second
// '#' stays in the variant. An empty name falls back to the file name.
void splitNpnoStoredName(const std::uint8_t* chunk, const juce::String& fileName, juce::String& name, juce::String& variant)
{
    const auto* stored = reinterpret_cast<const char*>(chunk + 28);
    const auto length = (int) strnlen(stored, 96);
    // Malformed UTF-8 never reaches the framework's string code (it reads past the given end).
    auto text = decodeNordText(stored, (std::size_t) length);
    text = text.trim();
    const auto hash = text.indexOfChar('#');
    name = normaliseNordName(hash < 0 ? text : text.substring(0, hash));
    variant = hash < 0 ? juce::String() : text.substring(hash + 1).trim();
    if (name.isEmpty())
        name = normaliseNordName(stripNordFileExtension(fileName));
}

// Takes the tag off the end of workingCopy if it is there: "YaC7 lrg" becomes "YaC7" and gives
// "Lrg" in the table's spelling. Otherwise the file name is searched for a tag standing between
// spaces, and workingCopy is left unchanged.
juce::String extractNpnoSizeTag(juce::String& workingCopy, const juce::String& fileName)
{
    static const char* const sizes[] = { "XL", "Lrg", "Med", "Sml" };
    auto pieces = piecesOf(workingCopy, " \t");
    if (!pieces.isEmpty())
        for (const char* s : sizes)
            if (pieces[pieces.size() - 1].equalsIgnoreCase(s))
            {
                pieces.remove(pieces.size() - 1);
                workingCopy = pieces.joinIntoString(" ");
                return s;
            }
    const auto spaced = " " + stripNordFileExtension(fileName).toLowerCase() + " ";
    for (const char* s : sizes)
        if (spaced.contains(" " + juce::String(s).toLowerCase() + " "))
            return s;
    return {};
}

// A whole-name match comes first, then a prefix whose rest is kept: "Mk1 Deep" gives "Rhodes Mk I
// Deep". The fixed 3 is the length of the listed prefixes.
juce::String expandNpnoModelName(const juce::String& text)
{
    const auto normal = normaliseNordName(text);
    if (normal.isEmpty())
        return {};
    const auto lower = normal.toLowerCase();
    for (const auto& a : abbreviations)
        if (lower == a.text)
            return a.model;
    struct Prefix { const char* prefix; const char* model; };
    for (const auto& p : { Prefix { "mk1", "Rhodes Mk I" }, Prefix { "mk2", "Rhodes Mk II" }, Prefix { "mk5", "Rhodes Mk V" } })
        if (lower.startsWith(p.prefix))
            return juce::String(p.model) + normal.substring(3);
    return normal;
}

// The model type outranks the family code, so type 5 with family 4 is "Grand". Codes in neither
// table also end as "Grand".
void NpnoInfo::classify()
{
    struct Row { int code; const char* category; int index; };
    static const Row byModel[] = { { 1, "CP80", 2 },      { 2, "EPiano", 3 },  { 3, "Wurlitzer", 4 },   { 4, "Clavinet", 6 },
                                   { 5, "Grand", 0 },     { 6, "Upright", 1 }, { 7, "Harpsichord", 6 }, { 14, "Digital", 5 },
                                   { 15, "Layer EP", 5 }, { 16, "Mallet", 7 } };
    static const Row byFamily[] = { { 1, "Upright", 1 }, { 2, "EPiano", 3 }, { 3, "Clavinet", 6 }, { 4, "Digital", 5 }, { 5, "Misc", 7 } };
    for (const auto& r : byModel)
        if (r.code == modelType)
        {
            category = r.category;
            categoryIndex = r.index;
            return;
        }
    for (const auto& r : byFamily)
        if (r.code == familyCode)
        {
            category = r.category;
            categoryIndex = r.index;
            return;
        }
    category = "Grand";
    categoryIndex = 0;
}

// Gives text such as "Grand · Yamaha C7 · Lrg · v5.3". The model name is left out where it would
// repeat the category or stands in the name already.
juce::String NpnoInfo::getDisplayName() const
{
    if (!valid)
        return {};
    juce::StringArray pieces;
    pieces.add(category);
    if (!modelName.equalsIgnoreCase(category) && !name.containsIgnoreCase(modelName))
        pieces.add(modelName);
    pieces.add(sizeTag);
    pieces.add(versionText);
    pieces.removeEmptyStrings();
    return pieces.joinIntoString(juce::String::fromUTF8(" \xc2\xb7 "));
}

// valid turns true only after the header and chunk checks, so a refused input returns a default
// record. A shorter head still gives names; the channel and stroke counts need 1570 bytes of
// chunk.
NpnoInfo readNpnoInfo(const void* bytes, std::size_t length, const juce::String& fileName)
{
    NpnoInfo info;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (p == nullptr || length < 192)
        return info;
    const auto header = readCbinHeader(p, length);
    if (!header.found || !isNpnoTag(header.typeTag))
        return info;
    const auto t = findCnspChunk(p, length);
    if (!t || length - *t < 128)
        return info;
    const auto* chunk = p + *t;
    const auto available = length - *t;

    info.valid = true;
    info.familyCode = (std::uint8_t) (header.wordA & 0xFF);
    info.modelType = chunk[24];
    info.modelCode2 = chunk[26];
    info.version = header.version;
    info.identifier = header.payloadLength;
    if (available >= 1570)
    {
        info.channels = be16(chunk + 1566);
        info.strokeCount = be16(chunk + 1568);
    }

    splitNpnoStoredName(chunk, fileName, info.name, info.variant);
    struct Rename { const char* from; const char* to; };
    for (const auto& r : { Rename { "Studio Grand2", "Studio Grand 2" }, Rename { "Studio Grand1", "Studio Grand 1" },
                           Rename { "Mozart FortePno", "Mozart Fortepiano" }, Rename { "EP3 ShallowClose", "EP3 Shallow Close" } })
        if (info.name.equalsIgnoreCase(r.from))
            info.name = r.to;

    // Works on a copy so that info.variant keeps its size tag.
    auto working = info.variant;
    info.sizeTag = extractNpnoSizeTag(working, fileName);
    info.sizeIndex = info.sizeTag == "XL" ? 4 : info.sizeTag == "Lrg" ? 3 : info.sizeTag == "Med" ? 2 : info.sizeTag == "Sml" ? 1 : 0;

    auto modelPieces = piecesOf(working, " \t");
    if (!modelPieces.isEmpty())
    {
        const auto& last = modelPieces[modelPieces.size() - 1];
        // Drops a trailing version word, so "YaC7 5.3" leaves "YaC7". A word without a dot, such
        // as "200A", stays as part of the model.
        if (last.length() >= 3 && juce::CharacterFunctions::isDigit(last[0]) && last.containsChar('.'))
            modelPieces.remove(modelPieces.size() - 1);
    }
    info.modelName = expandNpnoModelName(modelPieces.joinIntoString(" "));
    info.classify();

    const auto v = npnoVersionNumber(info.version);
    if (v >= 100 && v <= 999)
    {
        // 530 gives "v5.3", 532 gives "v5.32" and 503 gives "v5.03".
        info.versionText = "v" + juce::String(v / 100) + "." + juce::String((v % 100) / 10);
        if (v % 10 != 0)
            info.versionText << juce::String(v % 10);
    }
    return info;
}

NpnoInfo readNpnoInfoFromFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};
    // Size and modification time are part of the key, so a changed file is read again instead of
    // matching its old entry.
    const auto key = file.getFullPathName() + "|" + juce::String(file.getSize()) + "|"
                     + juce::String(file.getLastModificationTime().toMilliseconds());
    auto& cache = infoCache();
    {
        // The lock covers the lookup but not the file read below, so a slow disk does not hold up
        // other threads; two of them may read the same file at once.
        std::lock_guard<std::mutex> guard(cache.lock);
        const auto hit = cache.table.find(key);
        if (hit != cache.table.end())
            return hit->second;
    }
    juce::HeapBlock<std::uint8_t> head(kInfoBytes, true);
    int got = 0;
    tavrel::outside::RegularFileInput in(file);
    if (in.openedOk())
        got = juce::jmax(0, in.read(head.get(), kInfoBytes));
    const auto info = readNpnoInfo(head.get(), (std::size_t) got, file.getFileName());
    // A failed read arrives here as zero bytes and is not valid. Such results are not stored, so
    // the next call tries again.
    if (info.valid)
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        // A full table is emptied whole; entries carry no record of their age.
        if (cache.table.size() >= kInfoCacheLimit)
            cache.table.clear();
        cache.table[key] = info;
    }
    return info;
}
} // namespace tavreldaw::nord
