/*
 * Turns a SoundFont byte stream into a shared bank of presets, each with a flat list of zones.
 * RiffWalker reads the stream once, front to back, filling the raw tables in Hydra and writing the
 * 16-bit samples straight into the bank. validateHydra then checks the index chains between the
 * tables, and PresetBuilder relies on those checks when it follows them, so that order must hold.
 * The samples must also be in place before the presets are built, since zone positions are limited
 * by the sample count. SoundFontBank::read drives these steps and reports failure as an error
 * code.
 */
#include "engine/sf2/SoundFontBank.h"

#include "engine/sf2/detail/SoundFontHydra.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

namespace tavrelsf2
{
namespace
{
using namespace detail;

constexpr bool isLittleEndian()
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return false;
#else
    return true;
#endif
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
}

// Thrown where the load must be refused for a specific reason, and caught in SoundFontBank::read.
// A walker method that returns false does less: the walk ends there, and read judges what was
// gathered so far.
struct LoadFailure
{
    SoundFontLoadError error;
};

// Walks the RIFF structure of a bank and collects the tables and the samples.
class RiffWalker
{
public:
    RiffWalker(const SoundFontStream& s, Hydra& h, SampleData& samples) : stream(s), hydra(h), data(samples) {}

    bool compressed = false;

    // Returning early is not an error in itself. The tables and samples already read stay, and
    // read refuses the bank only if something it needs is absent or inconsistent, so junk after
    // the last useful list does no harm.
    void run()
    {
        Chunk top;
        if (!readHeader(top))
            throw LoadFailure { SoundFontLoadError::notSoundFont };
        uint32_t remaining = top.size;
        // A declared size beyond the real data only bounds the walk by the data.
        if (stream.totalSize >= 8 && uint64_t(remaining) > stream.totalSize - 8)
            remaining = static_cast<uint32_t>(std::min<uint64_t>(stream.totalSize - 8, UINT32_MAX));
        if (isId(top, "RIFF") || isId(top, "LIST"))
        {
            char form[4];
            if (top.size < 4 || !readExact(form, 4) || std::memcmp(form, "sfbk", 4) != 0)
                throw LoadFailure { SoundFontLoadError::notSoundFont };
            remaining -= 4;
        }
        else if (!isId(top, "sfbk"))
        {
            throw LoadFailure { SoundFontLoadError::notSoundFont };
        }

        while (remaining > 7)
        {
            Chunk c;
            // The sum is done in 64 bits because a size near the 32-bit limit would wrap:
            // 0xFFFFFFFC + 8 would become 4 and pass the test.
            if (!readHeader(c) || uint64_t(c.size) + 8 > remaining)
                return;
            remaining -= c.size + 8;
            if (isId(c, "RIFF"))
                return;
            if (isId(c, "LIST"))
            {
                char type[4];
                if (c.size < 4)
                {
                    if (!skipBytes(c.size))
                        return;
                    continue;
                }
                if (!readExact(type, 4))
                    return;
                const uint32_t inner = c.size - 4;
                bool ok = true;
                if (std::memcmp(type, "pdta", 4) == 0)
                    ok = walkList(inner, &RiffWalker::pdtaChunk);
                else if (std::memcmp(type, "sdta", 4) == 0)
                    ok = walkList(inner, &RiffWalker::sdtaChunk);
                else if (std::memcmp(type, "INFO", 4) == 0)
                    ok = walkList(inner, &RiffWalker::infoChunk);
                else
                    ok = skipBytes(inner);
                if (!ok)
                    return;
            }
            else if (!skipBytes(c.size))
            {
                return;
            }
        }
    }

private:
    struct Chunk
    {
        char id[4] {};
        uint32_t size = 0;
    };
    using ChunkHandler = bool (RiffWalker::*)(const Chunk&);

    const SoundFontStream& stream;
    Hydra& hydra;
    SampleData& data;
    bool haveSamples = false;

    static bool isId(const Chunk& c, const char* id) { return std::memcmp(c.id, id, 4) == 0; }

    bool readExact(void* dst, uint32_t n)
    {
        return n == 0 || (stream.read != nullptr && stream.read(stream.userData, dst, n) == n);
    }
    bool skipBytes(uint32_t n) { return n == 0 || (stream.skip != nullptr && stream.skip(stream.userData, n)); }

    bool readHeader(Chunk& c)
    {
        uint8_t b[8];
        if (!readExact(b, 8))
            return false;
        std::memcpy(c.id, b, 4);
        c.size = le32(b + 4);
        return b[0] >= 33 && b[0] <= 121;
    }

    // Walks the sub-chunks of a list of `length` bytes. A malformed header ends
    // the walk of this list; the rest of the list is skipped so the outer walk
    // stays in step. Returns false when the stream cannot go on.
    bool walkList(uint32_t length, ChunkHandler handler)
    {
        uint32_t left = length;
        while (left > 7)
        {
            Chunk c;
            // A header that was read but refused has already used its 8 bytes, so with 100 bytes
            // left in the list only 92 remain to be skipped.
            if (!readHeader(c))
                return skipBytes(left - 8);
            if (uint64_t(c.size) + 8 > left)
                return skipBytes(left - 8);
            left -= c.size + 8;
            if (!(this->*handler)(c))
                return false;
        }
        return skipBytes(left);
    }

    // Reads a whole table of fixed-size records and parses each from its raw bytes, so the layout
    // of Record in memory need not match the file. A 76-byte phdr with 38-byte records gives two
    // entries. slot is the table's place in hydra.found; a repeated table replaces the earlier
    // one.
    template <typename Record, size_t Size, typename Parse>
    bool readTable(const Chunk& c, std::vector<Record>& table, int slot, Parse parse)
    {
        if (c.size % Size != 0)
            return skipBytes(c.size); // counts as missing
        const size_t count = c.size / Size;
        std::vector<uint8_t> raw;
        try
        {
            raw.resize(c.size);
            table.resize(count);
        }
        catch (const std::bad_alloc&)
        {
            throw LoadFailure { SoundFontLoadError::outOfMemory };
        }
        if (!readExact(raw.data(), c.size))
            throw LoadFailure { SoundFontLoadError::damaged };
        for (size_t i = 0; i < count; ++i)
            parse(raw.data() + i * Size, table[i]);
        hydra.found[slot] = true;
        return true;
    }

    bool pdtaChunk(const Chunk& c)
    {
        auto bag = [](const uint8_t* p, HydraBag& r) { r = { le16(p), le16(p + 2) }; };
        auto mod = [](const uint8_t* p, HydraModulator& r) {
            r = { le16(p), le16(p + 2), le16(p + 4), le16(p + 6), le16(p + 8) };
        };
        auto gen = [](const uint8_t* p, HydraGenerator& r) { r = { le16(p), le16(p + 2) }; };
        if (isId(c, "phdr"))
            return readTable<HydraPresetHeader, 38>(c, hydra.phdr, 0, [](const uint8_t* p, HydraPresetHeader& r) {
                std::memcpy(r.name, p, 20);
                r.preset = le16(p + 20);
                r.bank = le16(p + 22);
                r.bagIndex = le16(p + 24);
            });
        if (isId(c, "pbag"))
            return readTable<HydraBag, 4>(c, hydra.pbag, 1, bag);
        if (isId(c, "pmod"))
            return readTable<HydraModulator, 10>(c, hydra.pmod, 2, mod);
        if (isId(c, "pgen"))
            return readTable<HydraGenerator, 4>(c, hydra.pgen, 3, gen);
        if (isId(c, "inst"))
            return readTable<HydraInstrument, 22>(c, hydra.inst, 4, [](const uint8_t* p, HydraInstrument& r) {
                std::memcpy(r.name, p, 20);
                r.bagIndex = le16(p + 20);
            });
        if (isId(c, "ibag"))
            return readTable<HydraBag, 4>(c, hydra.ibag, 5, bag);
        if (isId(c, "imod"))
            return readTable<HydraModulator, 10>(c, hydra.imod, 6, mod);
        if (isId(c, "igen"))
            return readTable<HydraGenerator, 4>(c, hydra.igen, 7, gen);
        if (isId(c, "shdr"))
            return readTable<HydraSampleHeader, 46>(c, hydra.shdr, 8, [](const uint8_t* p, HydraSampleHeader& r) {
                std::memcpy(r.name, p, 20);
                r.start = le32(p + 20);
                r.end = le32(p + 24);
                r.loopStart = le32(p + 28);
                r.loopEnd = le32(p + 32);
                r.sampleRate = le32(p + 36);
                r.originalPitch = p[40];
                r.pitchCorrection = static_cast<int8_t>(p[41]);
                r.link = le16(p + 42);
                r.type = le16(p + 44);
            });
        return skipBytes(c.size);
    }

    bool sdtaChunk(const Chunk& c)
    {
        if (haveSamples || !isId(c, "smpl") || c.size < 2)
            return skipBytes(c.size); // later "smpl" chunks and 24-bit extensions are ignored
        const size_t count = c.size / 2;
        try
        {
            // The extra element also gives room for an odd size: 5 bytes make count 2 and three
            // elements, and the stray fifth byte is overwritten by the trailing 0.
            data.resize(count + 1); // the samples and a trailing 0
        }
        catch (const std::bad_alloc&)
        {
            throw LoadFailure { SoundFontLoadError::outOfMemory };
        }
        // Read straight into place: the file's little-endian order is the machine's
        // on every platform this builds for (swapped below where it is not).
        if (!readExact(data.data(), c.size))
            throw LoadFailure { SoundFontLoadError::damaged };
        if constexpr (!isLittleEndian())
            for (size_t i = 0; i < count; ++i)
                data[i] = static_cast<int16_t>(le16(reinterpret_cast<const uint8_t*>(data.data() + i)));
        data[count] = 0;
        haveSamples = true;
        return true;
    }

    bool infoChunk(const Chunk& c)
    {
        // Only the version matters: version 3 banks hold compressed sample data,
        // which would play as noise if read as 16-bit samples.
        if (isId(c, "ifil") && c.size == 4)
        {
            uint8_t v[4];
            if (!readExact(v, 4))
                return false;
            if (le16(v) >= 3)
                compressed = true;
            return true;
        }
        return skipBytes(c.size);
    }
};

// Follows preset bags to instruments and instrument bags to sample headers, and adds a zone for
// each pair whose ranges overlap. visits, totalZones and failed run on across all presets, so a
// builder serves a single build.
class PresetBuilder
{
public:
    PresetBuilder(const Hydra& h, uint32_t sampleCount) : hydra(h), sampleCount(sampleCount) {}

    bool build(std::vector<SoundFontPreset>& presets)
    {
        // The last phdr record is a terminator that only supplies the end of the preset before it,
        // so three records mean two presets. validateHydra ensures at least two records, so the
        // subtraction cannot wrap.
        const size_t n = hydra.phdr.size() - 1;
        // Indices are sorted, not the records, because buildPreset needs the file order: preset pi
        // ends where header pi + 1 begins. The stable sort keeps presets with the same bank and
        // number in file order.
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t { 0 });
        std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
            const auto& pa = hydra.phdr[a];
            const auto& pb = hydra.phdr[b];
            if (pa.bank != pb.bank)
                return pa.bank < pb.bank;
            return pa.preset < pb.preset;
        });
        presets.resize(n);
        for (size_t i = 0; i < n; ++i)
            if (!buildPreset(order[i], presets[i]))
                return false;
        return true;
    }

private:
    const Hydra& hydra;
    const uint32_t sampleCount;
    uint64_t visits = 0;
    size_t totalZones = 0;
    SoundFontPreset* current = nullptr;
    bool failed = false;

    // Small tables can describe huge work, since many preset bags may name one large instrument:
    // 1,000 references to 60,000 generators are 60 million visits. The count runs over the whole
    // build. Only the counting pass in buildPreset uses it; the building pass repeats the same
    // loops and is bounded with it.
    bool visit()
    {
        if (++visits > SoundFontBank::maxGeneratorVisits)
        {
            failed = true;
            return false;
        }
        return true;
    }

    // The last inst record is a terminator: with three records, only 0 and 1 are valid. References
    // to any other index are skipped and do not refuse the bank.
    bool validInstrument(uint16_t index) const { return size_t(index) + 1 < hydra.inst.size(); }

    bool buildPreset(size_t pi, SoundFontPreset& preset)
    {
        const auto& ph = hydra.phdr[pi];
        std::memcpy(preset.name, ph.name, 19);
        preset.name[19] = 0;
        preset.presetNumber = ph.preset;
        preset.bank = ph.bank;
        current = &preset;

        const unsigned bagBegin = ph.bagIndex, bagEnd = hydra.phdr[pi + 1].bagIndex;

        // Count the sample zones first so the zone array is sized once.
        size_t count = 0;
        for (unsigned b = bagBegin; b < bagEnd; ++b)
            for (unsigned g = hydra.pbag[b].genIndex; g < hydra.pbag[b + 1].genIndex; ++g)
            {
                if (!visit())
                    return false;
                const auto& gen = hydra.pgen[g];
                if (gen.op != 41 || !validInstrument(gen.amount))
                    continue;
                const auto& ins = hydra.inst[gen.amount];
                for (unsigned ib = ins.bagIndex; ib < hydra.inst[gen.amount + 1u].bagIndex; ++ib)
                    for (unsigned ig = hydra.ibag[ib].genIndex; ig < hydra.ibag[ib + 1].genIndex; ++ig)
                    {
                        if (!visit())
                            return false;
                        if (hydra.igen[ig].op == 53)
                            ++count;
                    }
            }
        // count is an upper estimate, since zones whose ranges do not overlap are dropped later.
        // The cap of 1024 avoids a huge reservation for a damaged file; larger presets grow as
        // zones are added.
        preset.zones.reserve(std::max<size_t>(1, std::min<size_t>(count, 1024)));

        SoundFontZone presetGlobal; // all zero, ranges 0..127
        for (unsigned b = bagBegin; b < bagEnd; ++b)
        {
            SoundFontZone pz = presetGlobal;
            bool hadInstrument = false;
            for (unsigned g = hydra.pbag[b].genIndex; g < hydra.pbag[b + 1].genIndex; ++g)
            {
                const auto& gen = hydra.pgen[g];
                if (gen.op == 41)
                {
                    hadInstrument = true;
                    // The zones are built at once from pz as it stands, so generators listed after
                    // the instrument in the same bag do not reach them.
                    if (validInstrument(gen.amount))
                        processInstrument(gen.amount, pz);
                    if (failed)
                        return false;
                }
                else
                {
                    pz.applyGenerator(gen.op, gen.amount);
                }
            }
            // Only the first bag can be global, and only if it names no instrument. Even a
            // reference with an invalid index sets hadInstrument and rules the bag out. Later bags
            // start from a copy of the global zone and apply their own generators on top.
            if (b == bagBegin && !hadInstrument)
                presetGlobal = pz;
        }
        preset.zones.shrink_to_fit();
        return true;
    }

    void processInstrument(uint16_t index, const SoundFontZone& pz)
    {
        const unsigned bagBegin = hydra.inst[index].bagIndex, bagEnd = hydra.inst[index + 1u].bagIndex;
        SoundFontZone global = SoundFontZone::instrumentDefaults();
        for (unsigned b = bagBegin; b < bagEnd; ++b)
        {
            SoundFontZone iz = global;
            bool hadSample = false;
            for (unsigned g = hydra.ibag[b].genIndex; g < hydra.ibag[b + 1].genIndex; ++g)
            {
                const auto& gen = hydra.igen[g];
                if (gen.op == 53)
                {
                    hadSample = true;
                    // The zone is passed by value, so the merging and conversion in completeZone
                    // leave iz as it was for any generators that follow in this bag.
                    completeZone(iz, pz, hydra.shdr[gen.amount]);
                    if (failed)
                        return;
                }
                else
                {
                    iz.applyGenerator(gen.op, gen.amount);
                }
            }
            if (b == bagBegin && !hadSample)
                global = iz;
        }
    }

    void completeZone(SoundFontZone z, const SoundFontZone& pz, const HydraSampleHeader& sh)
    {
        // Both the key and the velocity ranges must overlap. Instrument keys 36..72 with preset
        // keys 60..127 give 60..72, while 0..59 with 60..127 gives no zone.
        if (z.keyLow > pz.keyHigh || pz.keyLow > z.keyHigh || z.velLow > pz.velHigh || pz.velLow > z.velHigh)
            return;
        z.keyLow = std::max(z.keyLow, pz.keyLow);
        z.keyHigh = std::min(z.keyHigh, pz.keyHigh);
        z.velLow = std::max(z.velLow, pz.velLow);
        z.velHigh = std::min(z.velHigh, pz.velHigh);

        // Merging must come before the conversions. Timecents are logarithmic, 1200 more doubling
        // the time, so both zones have to be combined while they are still in the same unit.
        z.mergePresetZone(pz);
        z.volEnv.toSeconds(true);
        z.modEnv.toSeconds(false);
        z.modLfoDelay = timecentsToSeconds(z.modLfoDelay);
        z.vibLfoDelay = timecentsToSeconds(z.vibLfoDelay);

        z.start += sh.start;
        z.loopStart += sh.loopStart;
        z.loopEnd += sh.loopEnd;
        // The header's loop end moves back by one, so 900 becomes 899. A header value of 0 is left
        // alone, as taking 1 from an unshifted 0 would wrap to 4294967295.
        if (sh.loopEnd != 0)
            z.loopEnd -= 1;
        z.loopEnd = std::min(z.loopEnd, sampleCount);
        z.end += sh.end;
        // With 5000 samples, an end of 1000 becomes 1001, while 0 or anything from 5000 up becomes
        // 5000. The result cannot exceed sampleCount, which sanitize relies on.
        z.end = (z.end != 0 && z.end < sampleCount) ? z.end + 1 : sampleCount;
        if (z.rootKey == -1)
            z.rootKey = sh.originalPitch;
        z.tune += sh.pitchCorrection;
        z.sampleRate = sh.sampleRate;

        sanitize(z);

        // The two limits act differently. A full preset drops further zones and the load goes on,
        // while reaching the total sets failed, which ends processInstrument and buildPreset and
        // refuses the bank.
        if (current->zones.size() >= SoundFontBank::maxZonesPerPreset)
            return;
        if (totalZones + 1 >= SoundFontBank::maxZonesTotal)
        {
            failed = true;
            return;
        }
        current->zones.push_back(z);
        ++totalZones;
    }

    // Values a damaged file can carry are limited here, so the player never
    // reads outside the sample data or computes with absurd pitches.
    void sanitize(SoundFontZone& z) const
    {
        // Start, loop start and loop end lie within the zone's own sample range.
        z.start = std::min(z.start, z.end);
        // std::clamp needs its lower bound not to exceed the upper, so start is limited to end
        // first. Loop points may equal end, at most sampleCount, which is the index of the
        // trailing 0 in samples.
        z.loopStart = std::clamp(z.loopStart, z.start, z.end);
        z.loopEnd = std::clamp(z.loopEnd, z.start, z.end);
        // A rate of 0 means unknown; anything else is limited to what audio hardware uses.
        if (z.sampleRate == 0)
            z.sampleRate = 44100;
        // The 0 has to be replaced before this, or the clamp would turn it into 400.
        z.sampleRate = std::clamp<uint32_t>(z.sampleRate, minSampleRate, maxSampleRate);
        // An unpitched (255) or invalid root key plays as middle C.
        if (z.rootKey < 0 || z.rootKey > 127)
            z.rootKey = 60;
    }

public:
    static constexpr uint32_t minSampleRate = 400;
    static constexpr uint32_t maxSampleRate = 384000;
};
} // namespace

// Ensures that the indices in each table do not decrease and stay inside the table they point to.
// The modulator tables are not examined, as the builder does not read them, and instrument numbers
// in pgen are left to validInstrument.
bool SoundFontBank::validateHydra(const Hydra& h)
{
    if (h.phdr.size() < 2 || h.pbag.empty() || h.pgen.empty() || h.inst.empty() || h.ibag.empty() || h.igen.empty()
        || h.shdr.empty())
        return false;
    // With 5 pbag records a bag index may be at most 4, so the builder stops at b = 3 and pbag[b +
    // 1] still exists. Record 0 is covered too, as it cannot exceed its successor.
    for (size_t i = 1; i < h.phdr.size(); ++i)
        if (h.phdr[i].bagIndex < h.phdr[i - 1].bagIndex || h.phdr[i].bagIndex > h.pbag.size() - 1)
            return false;
    // Here the limit is the full size, because genIndex serves as an exclusive end and no
    // generator beyond it is read.
    for (size_t i = 1; i < h.pbag.size(); ++i)
        if (h.pbag[i].genIndex < h.pbag[i - 1].genIndex || h.pbag[i].genIndex > h.pgen.size())
            return false;
    if (h.inst.size() > 1)
        for (size_t i = 1; i < h.inst.size(); ++i)
            if (h.inst[i].bagIndex < h.inst[i - 1].bagIndex || h.inst[i].bagIndex > h.ibag.size() - 1)
                return false;
    if (h.ibag.size() > 1)
        for (size_t i = 1; i < h.ibag.size(); ++i)
            if (h.ibag[i].genIndex < h.ibag[i - 1].genIndex || h.ibag[i].genIndex > h.igen.size())
                return false;
    // The builder looks up the sample header without a check of its own, so one bad reference
    // refuses the bank, even in an instrument that no preset uses.
    for (const auto& g : h.igen)
        if (g.op == 53 && g.amount >= h.shdr.size())
            return false;
    return true;
}

// On false, presets is left partly filled and the bank must be discarded, as read does.
bool SoundFontBank::buildPresets(const Hydra& hydra)
{
    PresetBuilder builder(hydra, sampleCount());
    return builder.build(presets);
}

std::shared_ptr<SoundFontBank> SoundFontBank::read(const SoundFontStream& stream, SoundFontLoadError* error)
{
    auto fail = [error](SoundFontLoadError e) -> std::shared_ptr<SoundFontBank> {
        if (error != nullptr)
            *error = e;
        return nullptr;
    };
    try
    {
        auto bank = std::make_shared<SoundFontBank>();
        Hydra hydra;
        RiffWalker walker(stream, hydra, bank->samples);
        walker.run();

        // Either sign is enough: version 3 or later in ifil, or bit 0x10 in a sample's type, as in
        // 0x11. This is tested before the other checks so that such a bank is reported as
        // compressed and not as damaged.
        bool compressed = walker.compressed;
        for (const auto& s : hydra.shdr)
            if ((s.type & 0x10) != 0)
                compressed = true;
        if (compressed)
            return fail(SoundFontLoadError::compressedSamples);
        if (!hydra.allTablesFound() || bank->samples.empty())
            return fail(SoundFontLoadError::damaged);
        if (!validateHydra(hydra))
            return fail(SoundFontLoadError::damaged);
        if (!bank->buildPresets(hydra))
            return fail(SoundFontLoadError::damaged);
        if (error != nullptr)
            *error = SoundFontLoadError::none;
        return bank;
    }
    catch (const LoadFailure& f)
    {
        return fail(f.error);
    }
    catch (const std::bad_alloc&)
    {
        return fail(SoundFontLoadError::outOfMemory);
    }
}
} // namespace tavrelsf2
