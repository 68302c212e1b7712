/*
 * Loads a sample bank from an NSMP file, plain or packed in a zip archive, and then answers which
 * zone, sample and level a key gets. loadFile picks the bytes and hands them to loadFromMemory,
 * which cuts them into chunks, builds zones from the map chunk by a layout chosen from format and
 * map version, decodes the stk chunks and ties the two together by stream id. Each load starts
 * with reset and sets loaded only as its last step, so a failed load may leave a name or zones
 * behind while loaded stays false. findZone and getZoneSample return pointers into zones and
 * samples, which the next load clears.
 */
#include "nord/engine/formats/NsmpBank.h"
#include "platform/OutsideBytes.h"
#include "platform/OutsideBytesFile.h"

#include "nord/engine/formats/NordBundleMeta.h"
#include "nord/engine/formats/detail/BigEndian.h"
#include "platform/ZipDirectory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace tavreldaw::nord
{
namespace
{
// Takes a pointer and a byte count but no end of data, so the size has to be checked before each
// call.
constexpr auto be = detail::readBigEndian;

// A view into the caller's bytes, not a copy: data is good only while the buffer given to
// loadFromMemory lives.
struct Chunk
{
    juce::String id;
    std::uint32_t version = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Identifier bytes outside 0x21..0x7E are dropped ("map" + a zero reads "map").
juce::String chunkId(const std::uint8_t* p, int n)
{
    juce::String id;
    for (int i = 0; i < n; ++i)
        if (p[i] >= 0x21 && p[i] <= 0x7E)
            id += (juce::juce_wchar) p[i];
    return id;
}

// Used only to find where the chunk list starts. Once the walk is under way, chunks with other
// identifiers are kept and stepped over by their size.
bool isKnownChunk(const juce::String& id)
{
    for (const char* k : { "hdr", "cat", "map", "stk", "inf", "ord", "sty", "par", "meta" })
        if (id == k)
            return true;
    return false;
}

// Walks the chunk list from its first header to the end of the data. A header is identifier,
// version and size: 3 + 2 + 4 bytes in the old format, 4 + 4 + 4 in the newer one. An empty
// identifier or a size that runs past the data ends the walk, and the chunks found before it are
// still returned.
std::vector<Chunk> readChunks(const std::uint8_t* p, std::size_t length, std::size_t base, bool old)
{
    const std::size_t headerLength = old ? 9 : 12;
    const int idBytes = old ? 3 : 4;
    std::size_t pos = base + (old ? 4 : 16);
    // The list may start earlier than the usual place, so a known identifier is looked for at five
    // offsets from the highest down. If none matches, pos keeps its default, for example 24 + 4 =
    // 28 for an old file with base 24.
    for (const std::size_t offset : { 16, 12, 8, 4, 0 })
        if (base + offset + 12 <= length && isKnownChunk(chunkId(p + base + offset, idBytes)))
        {
            pos = base + offset;
            break;
        }
    std::vector<Chunk> chunks;
    while (pos + headerLength <= length)
    {
        Chunk c;
        c.id = chunkId(p + pos, idBytes);
        c.version = old ? be(p + pos + 3, 2) : be(p + pos + 4, 4);
        c.size = old ? be(p + pos + 5, 4) : be(p + pos + 8, 4);
        // The sum is made in 64 bits so that a huge declared size cannot wrap around and pass the
        // test.
        if (c.id.isEmpty() || (std::uint64_t) pos + headerLength + c.size > length)
            break;
        c.data = p + pos + headerLength;
        chunks.push_back(c);
        pos += headerLength + c.size;
    }
    return chunks;
}

// First run of at least two printable characters.
juce::String hdrName(const Chunk& c)
{
    juce::String run;
    for (std::size_t i = 0; i < c.size; ++i)
    {
        const auto b = c.data[i];
        if (b >= 0x20 && b <= 0x7E)
        {
            run += (juce::juce_wchar) b;
            continue;
        }
        if (run.length() >= 2)
            return run.trim();
        // A lone printable byte between others is dropped, so the bytes 'A', 0, 'B', 'a', 's',
        // 's', 0 give "Bass".
        run = {};
    }
    return run.length() >= 2 ? run.trim() : juce::String();
}

// Reads bytes 0 to 5 without a test, so the caller must make sure that the chunk holds at least 6
// bytes. Longer chunks fill more of the result in steps: spans from 79 bytes, the triples flag
// from 88, and everything else only for version 17 with at least 90.
NsmpStyle readStyle(const Chunk& c)
{
    NsmpStyle s;
    const auto* d = c.data;
    const auto n = c.size;
    s.present = true;
    s.declaredSize = (std::uint32_t) c.size;
    s.styleByte0 = d[0];
    s.styleByte1 = d[1];
    s.styleChoice2 = std::min<int>(d[2], 2);
    s.styleChoice3 = std::min<int>(d[3], 3);
    s.styleByte5 = d[5];
    const bool full = c.version == 17 && n >= 90;
    if (full)
        s.styleChoice4 = d[4];
    // The last span value ends at 43 + 12 * 2 + 4 * 2 + 4 = 79, so a shorter chunk cannot hold the
    // spans.
    if (!full && n < 79)
        return s;
    for (int i = 0; i < 3; ++i)
    {
        auto& span = s.styleSpan[i];
        for (int j = 0; j < 3; ++j)
            span.values[j] = (std::int32_t) be(d + 43 + 12 * i + 4 * j, 4);
        // The cast to a signed value makes a word with its top bit set negative, so that counts as
        // unset too.
        span.unset = span.values[0] <= 0 || (span.values[1] == 0 && span.values[2] == 0);
    }
    if (n >= 88)
        s.hasTriples = std::any_of(d + 79, d + 88, [](std::uint8_t b) { return b != 0; });
    if (!full)
        return s;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s.styleTriples[i][j] = d[79 + 3 * i + j];
    s.styleFlag88 = d[88] != 0;
    // A value out of range falls back to 0 here, unlike styleChoice2 and styleChoice3, which are
    // capped at their highest choice.
    s.styleChoice89 = d[89] < 3 ? d[89] : 0;
    // Reduces a byte to 0 or 1. The switches without it keep the byte's full value, and their
    // place in the list does not follow the byte order.
    const auto flag = [d](int i) { return d[i] != 0 ? 1 : 0; };
    s.styleSwitches = { flag(17), d[18], d[19], d[20], flag(6), flag(10), flag(13), d[14], d[15], d[16], flag(21),
                        d[22],    d[23], d[24], d[8],  d[9],    flag(31), d[32],    d[33], d[34], d[38] };
    return s;
}

// One table entry that gives only the upper end of a zone; pairsToZones works out the lower end
// from the neighbouring entries.
struct Pair
{
    int topKey;
    std::uint32_t id;
};

// Bounds the table searches of damaged maps: entries read over all candidate starts.
constexpr std::size_t kScanBudget = 4u << 20;

// The longest run of entries (top key below 128, identifier known), ties to the one ending last.
std::vector<Pair> scanTable(const Chunk& map, std::size_t entryBytes, int keyByte, int idByte, int idBytes,
                            const std::map<std::uint32_t, int>& roots)
{
    std::vector<Pair> best;
    std::size_t bestEnd = 0, budget = kScanBudget;
    for (std::size_t s = 6; s + entryBytes <= map.size && budget > 0; ++s)
    {
        std::vector<Pair> run;
        std::size_t at = s;
        for (; at + entryBytes <= map.size && budget > 0; at += entryBytes, --budget)
        {
            const auto* e = map.data + at;
            const auto id = be(e + idByte, idBytes);
            if (e[keyByte] >= 128 || roots.count(id) == 0)
                break;
            run.push_back({ e[keyByte], id });
        }
        // Starts are tried in rising order, so at equal length a run that ends later replaces the
        // one found before.
        if (!run.empty() && (run.size() > best.size() || (run.size() == best.size() && at > bestEnd)))
            best = run, bestEnd = at;
    }
    return best;
}

// Turns top keys into ranges without gaps: sorted downwards, each zone reaches down to one above
// the next top key, and the lowest reaches key 0. Top keys 60, 72 and 127 give 73..127, 61..72 and
// 0..60. Without a known root, the zone's top key serves as root key.
void pairsToZones(std::vector<Pair> pairs, const std::map<std::uint32_t, int>& roots, std::vector<NsmpZone>& zones)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.topKey > b.topKey; });
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        const int high = std::clamp(pairs[i].topKey, 0, 127);
        const int low = i + 1 < pairs.size() ? std::clamp(pairs[i + 1].topKey + 1, 0, 127) : 0;
        // Entries that share a top key below 127 get low = top + 1 and are skipped, except the
        // last of them, which takes the range. The stable sort makes that the last one in table
        // order.
        if (low > high)
            continue;
        NsmpZone z;
        const auto root = roots.find(pairs[i].id);
        z.rootKey = root != roots.end() ? std::clamp(root->second, 0, 127) : high;
        z.keyLow = low;
        z.keyHigh = high;
        z.streamId = pairs[i].id;
        zones.push_back(z);
    }
}

// Decodes a 16-byte entry of the newer maps. Keys and velocities are capped at 127 and each pair
// of ends is put in order, so a stored range of 72..60 becomes 60..72. The fixed pitch and flag
// fields are left to the caller, as their meaning depends on the map version.
NsmpZone zoneEntry(const std::uint8_t* e)
{
    NsmpZone z;
    const auto k7 = [](int v) { return std::min(v, 127); };
    z.rootKey = k7(e[0]);
    z.keyLow = std::min(k7(e[1]), k7(e[2]));
    z.keyHigh = std::max(k7(e[1]), k7(e[2]));
    z.velocityLow = std::min(k7(e[14]), k7(e[15]));
    z.velocityHigh = std::max(k7(e[14]), k7(e[15]));
    z.streamId = be(e + 8, 4);
    return z;
}

// Returns false in each case, so a caller can report and leave in one statement; error may be
// null.
bool failWith(juce::String* error, const juce::String& text)
{
    if (error != nullptr)
        *error = text;
    return false;
}

// Steps by which v lies outside low..high, 0 inside: 50 against 60..72 gives 10.
int rangeDistance(int v, int low, int high) { return v < low ? low - v : v > high ? v - high : 0; }
} // namespace

// Without a style the defaults of NsmpPlaySettings stay in place and present is false.
NsmpPlaySettings nsmpPlaySettings(const NsmpStyle& style) noexcept
{
    NsmpPlaySettings p;
    p.present = style.present;
    if (!style.present)
        return p;
    p.voiceMode = std::clamp(style.styleChoice2, 0, 2);
    p.velocityMode = std::clamp(style.styleChoice3, 0, 3);
    p.vibratoMode = style.styleByte5;
    return p;
}

// Keeps what follows the first double underscore, so "ab__Cello" gives "Cello"; text without one
// is only trimmed.
juce::String nsmpStreamName(const juce::String& text)
{
    const auto at = text.indexOf("__");
    return (at < 0 ? text : text.substring(at + 2)).trim();
}

// Must cover each member a load can set, because loads write only the parts their format has and
// would otherwise keep values of the previous bank.
void NsmpBank::reset(const juce::String& newName)
{
    header = {};
    loaded = oldFormat = false;
    formatMajor = 4;
    stkMode = 2;
    mapVersion = 0;
    name = {};
    fileName = newName;
    layered = false;
    layerTopKey = 127;
    spread = {};
    panGainA = { 1.0f, 1.0f, 1.0f };
    panGainB = {};
    layerGain = {};
    layerExtra = 0;
    hasTrailer = noKeyPairs = false;
    keyPair = {};
    keyPairMode = {};
    keyPairVariant = {};
    style = {};
    keyLevel = {};
    hasKeyLevels = false;
    zones.clear();
    samples.clear();
}

bool NsmpBank::loadFromMemory(const void* bytes, std::size_t length, const juce::String& givenName, juce::String* error)
{
    reset(givenName);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // 48 bytes are the least that the tag comparison at offset 44 can read.
    if (p == nullptr || length < 48)
        return failWith(error, "NSMP buffer too small");
    header = readCbinHeader(p, length);
    if (!header.found || std::memcmp(header.typeTag, "nsmp", 4) != 0)
        return failWith(error, "Invalid CBIN/nsmp header");

    // Decides where the chunks start and which format family applies. A tag at 44 or 24 settles it
    // before the version does, and the version then only refines the major number: 412 gives 4,
    // while 150 with the tag at 44 also gives 4. Without any tag, a version below 300 means the
    // old format.
    std::size_t base = 44;
    const int v = header.version;
    if (std::memcmp(p + 44, "NSMP", 4) == 0)
        formatMajor = v / 100 < 3 ? 4 : v / 100;
    else if (std::memcmp(p + 24, "NSMP", 4) == 0)
        base = 24, formatMajor = v / 100 < 3 ? 3 : v / 100;
    else if (p[25] == 'W' && p[26] == 'S')
        base = 24, oldFormat = true;
    else if (v < 300)
        oldFormat = true;
    else
        formatMajor = v / 100;
    if (oldFormat)
        formatMajor = v < 200 ? 1 : 2;
    stkMode = oldFormat ? 0 : formatMajor == 3 ? 1 : 2;

    // map and stks below hold pointers into this vector, so it must not change until the load is
    // done.
    const auto chunks = readChunks(p, length, base, oldFormat);
    for (const auto& c : chunks)
        if (c.id == "hdr")
        {
            name = hdrName(c);
            break;
        }
    if (name.isEmpty())
        name = nsmpStreamName(stripNordFileExtension(givenName));

    // The first map and the first acceptable style win. For stk chunks with the same identifier
    // the last root key wins, though all of them stay in stks.
    const Chunk* map = nullptr;
    std::vector<const Chunk*> stks;
    std::map<std::uint32_t, int> roots;
    for (const auto& c : chunks)
    {
        if (c.id == "map" && map == nullptr)
            map = &c;
        else if (c.id == "sty" && !style.present && c.version >= 5 && c.version <= 20 && c.size >= 6)
            style = readStyle(c);
        else if (c.id == "stk")
        {
            stks.push_back(&c);
            // A stream's identifier is its first four bytes and its root key is byte 5; a root key
            // of 128 or more keeps the stream out of the table.
            if (c.size >= 16 && c.data[5] < 128)
                roots[be(c.data, 4)] = c.data[5];
        }
    }
    if (map == nullptr)
        return failWith(error, "NSMP missing map chunk");
    mapVersion = map->version;
    const auto* d = map->data;
    const auto size = map->size;

    // Maps from version 21 on have a fixed part of 1318 bytes followed by 16-byte zones. Each key
    // has a 10-byte record from 6 + 10 * k, with its level in the first three bytes and its key
    // pair in the last four; the last record ends at 1285, just before the layer fields. A shorter
    // map yields no zones, so the load fails further down.
    if (!oldFormat && mapVersion >= 21)
    {
        if (size >= 1318)
        {
            noKeyPairs = d[12] == 0xFF;
            for (int k = 0; k < 128 && !noKeyPairs; ++k)
            {
                const auto* r = d + 12 + 10 * k;
                const int a = r[0], b = r[1], c = r[2], e = r[3];
                // mode counts how far the pair is from the key: 0 when both a and b are k, 1 when
                // one is, 2 when neither is. In mode 1 the key itself is put second, so for k = 60
                // the bytes a = 60, b = 64 give first = 64 and second = 60.
                int first = a, second = b, mode = 2;
                if (b == k)
                    mode = a != k ? 1 : 0;
                else if (a == k)
                    first = b, second = a, mode = 1;
                // Compares the second pair of bytes with the first. Both equal gives variant =
                // mode, one equal gives 1 only in mode 2 and 0 otherwise, and none equal gives 0.
                int variant = 0;
                if (a == c && e == b)
                    variant = mode;
                else if (a == c || e == b)
                    variant = std::max(mode, 1) - 1;
                if (a != c && e == b)
                    first = e, second = a;
                keyPair[(size_t) k] = { (std::uint8_t) first, (std::uint8_t) second };
                keyPairMode[(size_t) k] = (std::uint8_t) mode;
                keyPairVariant[(size_t) k] = (std::uint8_t) variant;
            }
            layered = d[1286] != 0;
            layerTopKey = d[1287];
            // The word at 1294 comes first and the three from 1288 follow, so the array order
            // differs from the file order.
            spread = { (std::uint16_t) be(d + 1294, 2), (std::uint16_t) be(d + 1288, 2), (std::uint16_t) be(d + 1290, 2),
                       (std::uint16_t) be(d + 1292, 2) };
            for (int i = 0; i < 3; ++i)
            {
                // Square roots make the squares of the two gains add up to 1 while pan is within
                // 0..1: a byte of 40 gives 20 / 100 + 0.5 = 0.7 and gains of about 0.837 and
                // 0.548.
                const double pan = (d[1296 + i] >> 1) / 100.0 + 0.5;
                panGainA[(size_t) i] = (float) std::sqrt(std::max(pan, 0.0));
                panGainB[(size_t) i] = (float) std::sqrt(std::max(1.0 - pan, 0.0));
                // A 24-bit number with 20 fraction bits, so 0x100000 is a gain of 1.
                layerGain[(size_t) i] = (float) std::ldexp((double) be(d + 1303 + 3 * i, 3), -20);
            }
            layerExtra = d[1315];
            const std::int64_t multiplier = be(d, 3);
            // Two 24-bit factors need a 64-bit product. A multiplier of 0x100000 leaves the key's
            // value as it is, and the mask then rounds it down to a multiple of 8, so 1003 becomes
            // 1000. The shifted result stays below 2^28 and fits the 32-bit field.
            for (int k = 0; k < 128; ++k)
                keyLevel[(size_t) k] = (std::int32_t) (((multiplier * (std::int64_t) be(d + 6 + 10 * k, 3)) >> 20) & ~std::int64_t(7));
            hasKeyLevels = true;
            const bool switched = be(d, 4) != 0 || d[6] != 0;
            const std::size_t count = d[1317];
            std::size_t i = 0;
            // Ends at the declared count or at the last entry that fits whole, so a cut-off map
            // still gives the zones it holds.
            for (; i < count && 1318 + 16 * (i + 1) <= size; ++i)
            {
                const auto* e = d + 1318 + 16 * i;
                auto z = zoneEntry(e);
                if (e[7] != 0)
                    z.fixedPitch = false, z.zoneFlag = e[13];
                else if (switched || e[13] != 0)
                    z.fixedPitch = true, z.zoneFlag = e[13];
                else
                    z.fixedPitch = e[5] != 0, z.zoneFlag = 1;
                zones.push_back(z);
            }
            // Placed by the declared count rather than by the entries read, so a cut-off map has
            // no trailer.
            const auto trailer = 1318 + 16 * count;
            hasTrailer = trailer + 5 <= size && be(d + trailer, 4) != 0 && d[trailer + 4] == 1;
        }
    }
    else if (!oldFormat && mapVersion == 12)
        pairsToZones(scanTable(*map, 11, 3, 7, 4, roots), roots, zones);
    else if (!oldFormat)
    {
        if (size >= 775)
            for (std::size_t i = 0; i < d[774] && 775 + 16 * (i + 1) <= size; ++i)
            {
                auto z = zoneEntry(d + 775 + 16 * i);
                z.fixedPitch = d[775 + 16 * i + 5] != 0;
                zones.push_back(z);
            }
    }
    else
    {
        // The table counts only if its size matches the declared count exactly, for example 786 +
        // 10 * 20 = 986 bytes for 20 entries. One bad entry rejects the table as a whole, and the
        // scan for 15-byte entries takes over.
        if (mapVersion == 10)
        {
            const auto count = size >= 786 ? be(d + 783, 3) : 0;
            if (count >= 1 && count <= 256 && 786 + 10 * (std::size_t) count == size)
            {
                std::vector<Pair> pairs;
                bool good = true;
                for (std::size_t i = 0; i < count && good; ++i)
                {
                    const auto* e = d + 786 + 10 * i;
                    const Pair pair { e[9], be(e, 3) };
                    // With no stream identifiers to compare against, only the top key is tested.
                    good = pair.topKey < 128 && (roots.empty() || roots.count(pair.id) != 0);
                    pairs.push_back(pair);
                }
                if (good)
                    pairsToZones(pairs, roots, zones);
            }
            if (zones.empty())
                pairsToZones(scanTable(*map, 15, 7, 0, 1, roots), roots, zones);
        }
        else if (!roots.empty() && size >= 2)
        {
            const auto want = roots.size();
            std::size_t budget = kScanBudget;
            // Searches backwards from the end for a two-byte count equal to the number of known
            // streams, followed by that many 12-byte entries. A match by chance is weeded out, as
            // each entry needs a top key below 128, a known identifier and a closing word of 1.
            for (std::size_t i = size - 2; budget > 0; --i)
            {
                if (be(d + i, 2) == want && i + 2 + 12 * want <= size)
                {
                    std::vector<Pair> pairs;
                    for (std::size_t j = 0; j < want && budget > 0; ++j, --budget)
                    {
                        const auto* e = d + i + 2 + 12 * j;
                        const auto top = be(e + 6, 4);
                        if (top >= 128 || be(e + 10, 2) != 1 || roots.count(be(e, 3)) == 0)
                            break;
                        pairs.push_back({ (int) top, be(e, 3) });
                    }
                    if (pairs.size() == want)
                    {
                        pairsToZones(pairs, roots, zones);
                        break;
                    }
                }
                // i is unsigned, so the loop has to leave here before the decrement would wrap
                // around.
                if (i == 0)
                    break;
            }
        }
        // Last resort for old files: each stream's root key becomes the top key of its zone, and
        // the highest is raised to 127 to cover the rest of the keyboard. Roots 48, 60 and 72 give
        // 0..48, 49..60 and 61..127. The rising sort is what puts the highest one at the back.
        if (zones.empty() && !roots.empty())
        {
            std::vector<Pair> pairs;
            for (const auto* c : stks)
                if (c->size >= 16 && c->data[5] < 128)
                    pairs.push_back({ c->data[5], be(c->data, 4) });
            std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.topKey < b.topKey; });
            if (!pairs.empty())
                pairs.back().topKey = 127;
            pairsToZones(pairs, roots, zones);
        }
    }
    if (zones.empty())
        return failWith(error, "No playable zones parsed in NSMP map");

    // Maps a stream identifier to its index in samples. If two decoded streams share an
    // identifier, zones use the later one.
    std::map<std::uint32_t, int> sampleById;
    std::size_t decoded = 0;
    // What the decoder may produce for the whole file, tries that fail late
    // included: twice what a bank may keep.
    std::uint64_t budget = 2 * (std::uint64_t) kMaxBankSamples;
    for (const auto* c : stks)
    {
        if (c->size < 64 || c->data[5] >= 128)
            continue;
        auto sample = buildNsmpSample(c->data, c->size, c->version, oldFormat, stkMode, hasKeyLevels, &budget);
        // A stream that fails while budget remains is just skipped; a budget of 0 ends the whole
        // load. Both size failures clear samples and zones, so no partly linked bank remains.
        if (!sample && budget == 0)
        {
            samples.clear();
            zones.clear();
            return failWith(error, "NSMP decoded audio too large");
        }
        if (!sample)
            continue;
        decoded += (std::size_t) sample->frames * (std::size_t) sample->channels;
        if (decoded > kMaxBankSamples)
        {
            samples.clear();
            zones.clear();
            return failWith(error, "NSMP decoded audio too large");
        }
        sampleById[sample->streamId] = (int) samples.size();
        samples.push_back(std::move(*sample));
    }
    bool any = false;
    // Zones whose stream is absent or failed stay in the list with index -1, which findZone passes
    // over. One linked zone is enough for the load to succeed.
    for (auto& z : zones)
    {
        const auto s = sampleById.find(z.streamId);
        z.sampleIndex = s != sampleById.end() ? s->second : -1;
        any = any || z.sampleIndex >= 0;
    }
    if (!any)
        return failWith(error, "Failed to decode any stk audio streams in NSMP");
    loaded = true;
    return true;
}

// Looks at the first 64 bytes and the extension to tell an archive from a plain file. For an
// archive it loads one entry, the one with the highest priority, and on equal priority the first.
// reset comes first, so a missing or unreadable file leaves an empty bank and not the previous
// one.
bool NsmpBank::loadFile(const juce::File& file, juce::String* error)
{
    reset(file.getFileName());
    if (!file.existsAsFile())
        return failWith(error, "NSMP file does not exist: " + file.getFullPathName());
    std::uint8_t head[64] {};
    int got = 0;
    {
        tavrel::outside::RegularFileInput in(file);
        if (in.openedOk())
            got = juce::jmax(0, in.read(head, (int) sizeof(head)));
    }
    if (classifyNordFileData(head, (std::size_t) got, file.getFileExtension().toLowerCase()) != NordFileKind::Bundle)
    {
        juce::MemoryBlock data;
        if (!tavrel::outside::readFile(file, kMaxFileBytes, data))
            return failWith(error, "Failed to read NSMP file: " + file.getFullPathName());
        return loadFromMemory(data.getData(), data.getSize(), file.getFileName(), error);
    }

    const tavrel::zip::CheckedZipFile zip(file);
    const auto& records = zip.directory().records;
    int chosen = -1, best = 0;
    juce::String chosenName;
    // Stops at the first entry of priority 3, since no other kind ranks above it.
    for (int i = 0; zip.isOpen() && i < (int) records.size() && best < 3; ++i)
    {
        const auto& e = records[(size_t) i];
        // The link mark as the framework's reader reads it.
        if (((e.externalAttributes >> 28) & 0xF) == 0xA)
            continue;
        const auto path = decodeNordText(e.rawName.data(), e.rawName.size()).replaceCharacter('\\', '/');
        // Folders hold no data, and archives made on macOS keep side files under __MACOSX/ that
        // carry the names of the real ones.
        if (path.endsWith("/") || path.startsWith("__MACOSX/"))
            continue;
        const auto last = path.fromLastOccurrenceOf("/", false, false).trim();
        if (last.isEmpty())
            continue;
        const auto dot = last.lastIndexOfChar('.');
        // A name without a dot is taken as an extension itself, so "nsmp4" is looked up as
        // ".nsmp4".
        const auto kind = detectNordFileKindByName(dot < 0 ? "." + last.toLowerCase() : last.substring(dot).toLowerCase());
        const int priority = kind == NordFileKind::Sample4 ? 3 : kind == NordFileKind::Sample3 ? 2 : kind == NordFileKind::Sample ? 1 : 0;
        if (priority > best)
            best = priority, chosen = i, chosenName = last;
    }
    if (chosen < 0)
        return failWith(error, "No Nord sample (.nsmp/.nsmp3/.nsmp4) found inside archive: " + file.getFileName());

    // Read in pieces with a limit, whatever the entry claims to hold.
    juce::MemoryBlock data;
    bool ok = false;
    if (std::unique_ptr<juce::InputStream> in { zip.createStreamForEntry(chosen) })
        ok = readStreamToMemoryCapped(*in, data, records[(size_t) chosen].uncompressedSize, file.getSize(),
                                      kNordBundleEntryMax);
    if (!ok || data.getSize() == 0)
        return failWith(error, "Failed to extract Nord sample from archive: " + file.getFileName());
    // The bank takes the entry's name, not the archive's, both as file name and as the source of a
    // missing bank name.
    return loadFromMemory(data.getData(), data.getSize(), chosenName, error);
}

// Returns the first zone that contains key and velocity, else the nearest one, and null only if no
// zone has a sample. On equal distance the earlier zone wins.
const NsmpZone* NsmpBank::findZone(int key, int velocity) const noexcept
{
    key = std::clamp(key, 0, 127);
    velocity = std::clamp(velocity, 0, 127);
    const NsmpZone* best = nullptr;
    int bestScore = 0;
    for (const auto& z : zones)
    {
        if (z.sampleIndex < 0)
            continue;
        // The factor 256 makes one key of distance outweigh a velocity distance of up to 127: a
        // zone one key away scores 256 and loses to a zone that contains the key but misses the
        // velocity by 100.
        const int score = rangeDistance(key, z.keyLow, z.keyHigh) * 256 + rangeDistance(velocity, z.velocityLow, z.velocityHigh);
        if (score == 0)
            return &z;
        if (best == nullptr || score < bestScore)
            best = &z, bestScore = score;
    }
    return best;
}

const NsmpSample* NsmpBank::getZoneSample(const NsmpZone& zone) const noexcept
{
    return zone.sampleIndex >= 0 && (size_t) zone.sampleIndex < samples.size() ? &samples[(size_t) zone.sampleIndex] : nullptr;
}

// Multiplies the key's level by the sample's own mantissa and exponent. With a key level of 2^20,
// a mantissa of 2^22 and an exponent of 6, v is 2^20 and the result is 2^20 * 2^-17 / 64 = 0.125.
// Samples without key levels get 0.5 for each key.
float NsmpBank::getSampleLevel(const NsmpSample& sample, int key) const noexcept
{
    if (!sample.usesKeyLevel)
        return 0.5f;
    const auto k = (size_t) std::clamp(key, 0, 127);
    auto v = ((std::int64_t) keyLevel[k] * (std::int64_t) (sample.levelMantissa & 0xFFFFFF)) >> 22;
    // Clears the lowest bit and caps the value at 2^23 - 1 before the exponent is applied.
    v = std::min<std::int64_t>(v & ~std::int64_t(1), 8388607);
    const double level = std::ldexp((double) v, (int) sample.levelExponent - 23) / 64.0;
    // The exponent is a whole byte: a damaged file can ask for gains up to
    // 2^232. No level may bring the sample's peak above the +24 dB that a
    // file's level in dB gives a sample without key levels.
    return (float) std::min(level, maxKeyLevel(sample));
}

// The level at which level * peak / 8192 reaches kMaxSampleGain, so a peak of 4096 allows twice
// the level that 8192 does. A silent sample counts as peak 1, which avoids a division by zero.
double NsmpBank::maxKeyLevel(const NsmpSample& sample) noexcept
{
    // Samples on key levels hold their decoded values / 8192.
    return kMaxSampleGain * 8192.0 / (double) std::max(sample.peak, 1);
}

// Mixes five notes around transpose into a work buffer and writes a stereo clip that can loop to
// out, scaled to a peak of 0.5. Every false return comes before out is touched.
bool NsmpBank::renderPreview(juce::AudioBuffer<float>& out, double rate, double seconds, int transpose) const
{
    if (!loaded || samples.empty() || rate < 8000.0 || seconds < 1.0)
        return false;
    const auto n = std::max<std::int64_t>(std::llround(rate * seconds), 4096);
    // Frames rendered past the end to be blended into the start: 1.5 seconds, but at most a third
    // of the clip. One second at 44100 gives 14700 frames, not 66150.
    const auto tail = std::min<std::int64_t>(std::llround(rate * 1.5), n / 3);
    const auto total = (int) (n + tail);
    juce::AudioBuffer<float> work(2, total);
    work.clear();

    struct Voice { int offset; double cents, gain, left, right; };
    static const Voice voices[] = { { -12, -4, 0.34, 0.78, 0.62 }, { -5, 5, 0.26, 0.55, 0.83 }, { 0, 0, 0.38, 0.71, 0.71 },
                                    { 7, -6, 0.24, 0.84, 0.54 },   { 12, 6, 0.20, 0.60, 0.80 } };
    bool played = false;
    for (const auto& voice : voices)
    {
        const int note = std::clamp(voice.offset + transpose, 0, 127);
        const auto* zone = findZone(note, 100);
        const auto* sample = zone != nullptr ? getZoneSample(*zone) : nullptr;
        if (sample == nullptr || sample->frames < 16)
            continue;
        played = true;
        // A zone with fixed pitch gets only the voice's detuning. Otherwise note 67 on root 60 at
        // -6 cents is 6.94 semitones, a ratio of about 1.493 before the sample rates are taken
        // into account.
        const double semis = zone->fixedPitch ? voice.cents / 100.0 : note - zone->rootKey + voice.cents / 100.0;
        const double step = std::pow(2.0, semis / 12.0) * sample->sampleRate / rate;
        const double level = sample->usesKeyLevel ? getSampleLevel(*sample, note) : 0.5;
        const int frames = sample->frames;
        // The sum is made in 64 bits, so a large start and length cannot wrap and look like a
        // valid loop.
        const bool loop = sample->loopLength >= 16 && (std::uint64_t) sample->loopStart + sample->loopLength <= (std::uint64_t) frames;
        // A sample without a usable loop repeats from a quarter of its length to 80 percent, so
        // 1000 frames repeat 250..800. For very short samples the minimum of 16 frames can reach
        // past the end, where the clamp on i holds the last frame.
        const double loopStart = loop ? sample->loopStart : 0.25 * frames;
        const double loopLength = loop ? sample->loopLength : std::max(0.55 * frames, 16.0);
        const auto* srcL = sample->audio.getReadPointer(0);
        const auto* srcR = sample->audio.getReadPointer(sample->channels > 1 ? 1 : 0);
        auto* outL = work.getWritePointer(0);
        auto* outR = work.getWritePointer(1);
        double p = 0.0;
        for (int j = 0; j < total; ++j, p += step)
        {
            if (loop)
                while (p >= loopStart + loopLength)
                    p -= loopLength;
            else if (p >= loopStart + loopLength)
                p = loopStart + std::fmod(p - loopStart, loopLength);
            const int i = std::clamp((int) std::floor(p), 0, frames - 1);
            // Interpolation on the last loop frame blends towards the loop start and not the frame
            // after the loop, which would click. With start 100 and length 50, frame 149 pairs
            // with 100.
            int partner = std::min(i + 1, frames - 1);
            if (loop && (std::uint32_t) i == sample->loopStart + sample->loopLength - 1)
                partner = (int) sample->loopStart;
            const double frac = p - std::floor(p);
            const double l = srcL[i] + (srcL[partner] - srcL[i]) * frac;
            const double r = srcR[i] + (srcR[partner] - srcR[i]) * frac;
            outL[j] += (float) (l * voice.gain * voice.left * level);
            outR[j] += (float) (r * voice.gain * voice.right * level);
        }
    }
    if (!played)
        return false;
    if (out.getNumChannels() != 2 || out.getNumSamples() != (int) n)
        out.setSize(2, (int) n);
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        const auto* w = work.getReadPointer(c);
        auto* o = out.getWritePointer(c);
        std::copy(w, w + n, o);
        // The tail fades into the start, so the preview loops without a seam at n.
        for (std::int64_t j = 0; j < tail; ++j)
        {
            // Cosine and sine keep the summed power steady through the blend. At j = 0 the output
            // is w[n], the frame that follows the last one kept, and this gives the smooth wrap.
            const double t = (double) j / (double) std::max<std::int64_t>(tail, 1) * juce::MathConstants<double>::halfPi;
            o[j] = (float) (std::cos(t) * w[n + j] + std::sin(t) * o[j]);
        }
        peak = std::max(peak, out.getMagnitude(c, 0, (int) n));
    }
    // Near silence is left as it is, since dividing by a tiny peak would blow up noise.
    if (peak > 0.00001f)
        out.applyGain(0.5f / peak);
    return true;
}
} // namespace tavreldaw::nord
