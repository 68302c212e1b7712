/*
 * Looks through a file, or each entry of a ZIP, for a compressed image record, unpacks the image
 * and copies the waves of the first table that yields one. osWaveScan finds and unpacks records,
 * osWaveParseTable looks for a run of entries in the result, and osWaveBuild turns each entry into
 * samples and 128 zone slots. The stage passed along by reference only moves forward, and
 * readUpdateFile turns it into the reason given when nothing is found. Addresses are tested in
 * osWaveReadEntry before osWaveBuild follows them.
 */
#include "engine/session/NordFirmwareWaves.h"
#include "platform/OutsideBytes.h"

#include "platform/ZipDirectory.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
std::uint32_t osWaveBigEndian32(const std::uint8_t* p) noexcept
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would not
    // fit when shifted by 24. Record headers use this order, while the unpacked image is
    // little-endian.
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
}

std::uint32_t osWaveLittleEndian32(const std::uint8_t* p) noexcept
{
    return ((std::uint32_t) p[3] << 24) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[1] << 8) | p[0];
}

std::int16_t osWaveLittleEndian16(const std::uint8_t* p) noexcept
{
    // The cast to signed makes bytes FC FF read as -4, the lowest octave shift osWaveBuild
    // accepts.
    return (std::int16_t)(std::uint16_t)(p[0] | (p[1] << 8));
}

// Whether `length` bytes from image address `address` lie inside the image.
bool osWaveSpanInside(std::uint32_t address, std::uint64_t length, std::size_t size) noexcept
{
    // Without this test the subtraction below would wrap to a huge offset.
    if (address < NordFirmwareWaves::kImageBase)
        return false;
    const std::uint64_t offset = address - NordFirmwareWaves::kImageBase;
    // A 64-bit sum, so a 32-bit offset plus the lengths used here cannot wrap. A span ending
    // exactly at the image's end is accepted.
    return offset + length <= (std::uint64_t) size;
}

struct OsWaveEntry
{
    // The first four are image addresses, which need kImageBase subtracted before use; count is in
    // 16-bit samples, not bytes.
    std::uint32_t name = 0, info = 0, zones = 0, data = 0, count = 0;
};

bool osWaveReadEntry(const std::uint8_t* image, std::size_t size, std::size_t at, OsWaveEntry& e) noexcept
{
    if (at + 28 > size)
        return false;
    const auto* p = image + at;
    e.name = osWaveLittleEndian32(p);
    e.info = osWaveLittleEndian32(p + 4);
    e.zones = osWaveLittleEndian32(p + 12);
    e.data = osWaveLittleEndian32(p + 20);
    e.count = osWaveLittleEndian32(p + 24);
    // These two fixed words are what tells an entry from arbitrary data. On a false return e may
    // already be filled and must not be used.
    if (osWaveLittleEndian32(p + 8) != 8 || osWaveLittleEndian32(p + 16) != 512)
        return false;
    if (e.count < 1 || e.count > 0xFFFFFu)
        return false;
    // The info block directly follows the zone list: 128 zones of 16 bytes are 2048 bytes.
    if ((std::uint64_t) e.info != (std::uint64_t) e.zones + 2048)
        return false;
    // Two bytes are enough for the name, as osWaveName checks each further byte against the image
    // size itself.
    return osWaveSpanInside(e.name, 2, size) && osWaveSpanInside(e.info, 16, size)
           && osWaveSpanInside(e.zones, 2048, size) && osWaveSpanInside(e.data, 2 * (std::uint64_t) e.count, size);
}

// Printable ASCII from the name's address: up to the first other byte, the
// image's end or 32 characters.
std::string osWaveName(const std::uint8_t* image, std::size_t size, std::uint32_t address)
{
    std::string name;
    for (std::size_t at = address - NordFirmwareWaves::kImageBase; at < size && name.size() < 32; ++at)
    {
        const auto c = image[at];
        if (c < 32 || c > 126)
            break;
        name.push_back((char) c);
    }
    return name;
}

// One entry's wave; false when the entry is skipped or the wave rejected.
bool osWaveBuild(const std::uint8_t* image, std::size_t size, const OsWaveEntry& e, NordOsWave& wave)
{
    using NordFirmwareWaves::kImageBase;
    wave.name = osWaveName(image, size, e.name);
    const std::int16_t header = osWaveLittleEndian16(image + (e.info - kImageBase) + 12);
    // One failed check drops only this wave; osWaveParseTable goes on with the next entry.
    if (wave.name.empty() || header < -4 || header > 0)
        return false;
    wave.octaveShift = header;
    const auto* zones = image + (e.zones - kImageBase);
    const auto* data = image + (e.data - kImageBase);
    bool havePrevious = false;
    std::uint32_t previousFirst = 0, previousPosition = 0;
    // Walked from the top zone down: zones that share their first sample share
    // their samples in the vector.
    for (int m = 127; m >= 0; --m)
    {
        const std::uint32_t first = osWaveLittleEndian32(zones + 16 * m);
        const std::uint32_t length = osWaveLittleEndian32(zones + 16 * m + 4);
        if (length > 16384)
            return false;
        // Compares only with the zone directly above, so a first sample that comes back after a
        // different one is copied again.
        if (!havePrevious || first != previousFirst)
        {
            // Rounds up to an even count: 5 becomes 6, 6 stays 6. The range check below uses the
            // rounded count, so the extra sample must exist too.
            const std::uint64_t even = ((std::uint64_t) length + 1) & ~(std::uint64_t) 1;
            if ((std::uint64_t) first + even > e.count)
                return false;
            const auto position = (std::uint32_t) wave.samples.size();
            for (std::uint64_t k = 0; k < even; ++k)
                wave.samples.push_back(osWaveLittleEndian16(data + 2 * (first + k)));
            // An interpolating reader runs past a zone's end: the guard repeats
            // its opening samples (silence for an empty zone).
            for (int k = 0; k < NordFirmwareWaves::kZoneGuardSamples; ++k)
                wave.samples.push_back(even == 0 ? (std::int16_t) 0 : wave.samples[(size_t) (position + k % even)]);
            previousPosition = position;
        }
        // Each zone keeps its own length even when it shares a start with the one above.
        wave.slots[(size_t) m] = { previousPosition, length };
        previousFirst = first;
        havePrevious = true;
    }
    // A sharing zone can be longer than the one its samples were copied for, so every slot is
    // tested once the vector is complete: its length plus 8 more samples must fit.
    for (const auto& slot : wave.slots)
        if ((std::uint64_t) slot.start + slot.length + 8 > wave.samples.size())
            return false;
    return true;
}

// How far a search for the waves got, in the order of the checks: the
// furthest one reached tells why a file gave none.
enum class OsWaveStage
{
    noRecord,
    recordRefused,
    decompressionFailed,
    noTable,
    wavesRefused
};

const char* osWaveStageText(OsWaveStage stage)
{
    switch (stage)
    {
        case OsWaveStage::noRecord: return "nenhum registro da imagem CODE";
        case OsWaveStage::recordRefused: return "registro da imagem CODE com tamanhos ou endereco invalidos";
        case OsWaveStage::decompressionFailed: return "a descompressao LZO1X da imagem falhou";
        case OsWaveStage::noTable: return "a imagem nao tem uma tabela de ondas (8 entradas validas seguidas)";
        case OsWaveStage::wavesRefused: return "nenhuma onda da tabela passou nas verificacoes";
    }
    return "";
}

void osWaveReached(OsWaveStage& furthest, OsWaveStage stage) noexcept
{
    // Relies on the declaration order of the enum. If one record unpacks but has no table and a
    // later one is refused, the stage stays at noTable.
    if ((int) stage > (int) furthest)
        furthest = stage;
}

// Reads up to byte 87 of the record without a size test, so the caller must have checked that the
// record's bytes are there.
bool osWaveImageRecordAt(const std::uint8_t* bytes, std::size_t size, std::size_t r, std::uint32_t& offset,
                         std::uint32_t& declared, std::uint32_t& compressed, OsWaveStage& furthest) noexcept
{
    const auto* p = bytes + r;
    if (std::memcmp(p + 64, "CODE", 4) != 0 || std::memcmp(p + 20, "SRAM", 4) != 0)
        return false;
    // Set only once both markers match, so a stray 'C' in the file does not count as a record.
    osWaveReached(furthest, OsWaveStage::recordRefused);
    offset = osWaveBigEndian32(p + 68);
    declared = osWaveBigEndian32(p + 72);
    compressed = osWaveBigEndian32(p + 84);
    // The limit on declared also bounds the buffer that decompress allocates from it.
    if (declared < 1 || declared > NordFirmwareWaves::kMaxImageBytes || compressed < 1
        || osWaveBigEndian32(p + 76) != NordFirmwareWaves::kImageBase)
        return false;
    const std::uint64_t left = size - r;
    // The offset counts from the record, not from the file. With 800 bytes left and an offset of
    // 300, compressed may be at most 500; testing the offset first keeps the subtraction from
    // wrapping.
    return offset <= left && compressed <= left - offset;
}
} // namespace

namespace Lzo1xDecompressor
{
bool decompress(const std::uint8_t* source, std::size_t size, std::vector<std::uint8_t>& target,
                std::size_t declaredSize)
{
    // A function-local static, so lzo_init runs once, even with several threads calling.
    static const bool ready = lzo_init() == LZO_E_OK;
    target.assign(declaredSize, 0);
    if (!ready || source == nullptr || size == 0 || declaredSize == 0)
        return false;
    // Goes in as the room in target and comes back as the bytes written. The safe variant of the
    // decoder stops at that limit.
    lzo_uint produced = (lzo_uint) declaredSize;
    const int result = lzo1x_decompress_safe(source, (lzo_uint) size, target.data(), &produced, nullptr);
    // Bytes after the end-of-stream instruction are not part of the stream.
    const bool ended = result == LZO_E_OK || result == LZO_E_INPUT_NOT_CONSUMED;
    // Output shorter than declared is a failure as well. The target is not emptied then, so its
    // content counts only when this returns true.
    return ended && produced == (lzo_uint) declaredSize;
}
} // namespace Lzo1xDecompressor

namespace
{
std::unique_ptr<NordOsWaveTable> osWaveParseTable(const std::uint8_t* image, std::size_t size, OsWaveStage& furthest)
{
    if (image == nullptr || size < 28)
        return nullptr;
    // Entries are looked for at multiples of 4 bytes, while a run grows in steps of 28, one whole
    // entry.
    for (std::size_t a = 0; a + 28 <= size; a += 4)
    {
        OsWaveEntry first;
        if (!osWaveReadEntry(image, size, a, first))
            continue;
        std::vector<OsWaveEntry> run { first };
        for (OsWaveEntry next; osWaveReadEntry(image, size, a + 28 * run.size(), next);)
            run.push_back(next);
        // The search resumes 4 bytes further on, not after the run. The same happens below when no
        // wave of a long enough run passes.
        if ((int) run.size() < NordFirmwareWaves::kMinimumTableEntries)
            continue;
        osWaveReached(furthest, OsWaveStage::wavesRefused);
        auto table = std::make_unique<NordOsWaveTable>();
        for (const auto& e : run)
        {
            NordOsWave wave;
            if (osWaveBuild(image, size, e, wave))
                table->waves.push_back(std::move(wave));
        }
        if (!table->waves.empty())
            return table;
    }
    return nullptr;
}

std::unique_ptr<NordOsWaveTable> osWaveScan(const std::uint8_t* bytes, std::size_t size, OsWaveStage& furthest)
{
    using namespace NordFirmwareWaves;
    if (bytes == nullptr || size < kImageRecordBytes)
        return nullptr;
    // Declared outside the loop so that its memory can be reused between records.
    std::vector<std::uint8_t> image;
    for (std::size_t r = 0; r + kImageRecordBytes <= size; ++r)
    {
        // The marker test first: a 96 MiB file is one linear pass.
        if (bytes[r + 64] != 'C')
            continue;
        std::uint32_t offset = 0, declared = 0, compressed = 0;
        if (!osWaveImageRecordAt(bytes, size, r, offset, declared, compressed, furthest))
            continue;
        osWaveReached(furthest, OsWaveStage::decompressionFailed);
        if (!Lzo1xDecompressor::decompress(bytes + r + offset, compressed, image, declared))
            continue;
        osWaveReached(furthest, OsWaveStage::noTable);
        if (auto table = osWaveParseTable(image.data(), image.size(), furthest))
            return table;
    }
    return nullptr;
}
} // namespace

namespace NordFirmwareWaves
{
std::unique_ptr<NordOsWaveTable> parseWaveTable(const std::uint8_t* image, std::size_t size)
{
    auto furthest = OsWaveStage::noRecord;
    // Takes an image that is already unpacked; the stage is dropped, as the caller only learns
    // whether there is a table.
    return osWaveParseTable(image, size, furthest);
}

std::unique_ptr<NordOsWaveTable> scanImage(const std::uint8_t* bytes, std::size_t size)
{
    auto furthest = OsWaveStage::noRecord;
    return osWaveScan(bytes, size, furthest);
}

std::unique_ptr<NordOsWaveTable> readUpdateFile(const juce::File& file)
{
    juce::String ignored;
    return readUpdateFile(file, ignored);
}

std::unique_ptr<NordOsWaveTable> readUpdateFile(const juce::File& file, juce::String& whyNone)
{
    // Stays empty on success; each null return below leaves a reason in it.
    whyNone.clear();
    if (!file.existsAsFile())
    {
        whyNone = "arquivo nao encontrado";
        return nullptr;
    }
    if (file.getSize() > kMaxUpdateFileBytes)
    {
        whyNone = "arquivo acima de 96 MiB";
        return nullptr;
    }
    auto furthest = OsWaveStage::noRecord;
    bool anyBytes = false;
    std::unique_ptr<NordOsWaveTable> table;
    if (file.getFileExtension().equalsIgnoreCase(".zip"))
    {
        // Only an archive whose directory reads within its bounds is opened.
        const tavrel::zip::CheckedZipFile zip(file);
        const auto& records = zip.directory().records;
        // Stops at the first entry that gives a table; later entries are not unpacked.
        for (int i = 0; zip.isOpen() && i < (int) records.size() && table == nullptr; ++i)
        {
            const juce::int64 size = records[(size_t) i].uncompressedSize;
            // Besides bounding the memory, the limit keeps the size within the int that the read
            // below takes.
            if (size <= 0 || size > kMaxUpdateFileBytes)
                continue;
            std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
            if (in == nullptr)
                continue;
            // At most the size the directory declares: a lying entry cannot grow the buffer.
            std::vector<std::uint8_t> bytes((size_t) size);
            const int got = in->read(bytes.data(), (int) bytes.size());
            if (got <= 0)
                continue;
            // A short read is cut to the bytes received, so the scan does not run over the zeros
            // behind them.
            bytes.resize((size_t) got);
            // Separates a file that could not be read from one that was read but held no waves;
            // only the second case reports the stage.
            anyBytes = true;
            table = osWaveScan(bytes.data(), bytes.size(), furthest);
        }
    }
    else
    {
        juce::MemoryBlock bytes;
        if (tavrel::outside::readFile(file, kMaxUpdateFileBytes, bytes))
        {
            anyBytes = true;
            table = osWaveScan(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize(), furthest);
        }
    }
    if (table != nullptr)
        table->sourcePath = file.getFullPathName();
    else if (!anyBytes)
        whyNone = file.getFileExtension().equalsIgnoreCase(".zip") ? "nenhuma entrada do ZIP pode ser lida"
                                                                   : "arquivo ilegivel";
    else
        whyNone = osWaveStageText(furthest);
    return table;
}
} // namespace NordFirmwareWaves
