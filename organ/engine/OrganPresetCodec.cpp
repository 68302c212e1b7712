/*
 * Turns an organ preset into a fixed-size little-endian record and back. A record is a header, a
 * 64-byte name, the parameters as raw float bits, and a CRC-32 over everything before it. Encoding
 * writes the checksum last; decoding checks size, magic, version, layout and checksum in that
 * order, then builds a preset from the defaults and copies it out. Both directions clamp the
 * parameters and replace a zero seed with the default one. The functions share no mutable state.
 */
#include "organ/engine/OrganPresetCodec.h"

#include "organ/engine/OrganRandom.h"

#include <cstring>

namespace tavreldaw::organ
{
namespace
{
constexpr char magic[8] = { 'T', 'V', 'O', 'R', 'G', 'N', '0', '1' };
constexpr std::uint32_t headerSize = 32;
// The smallest layout: 32 header bytes, 64 name bytes and 4 checksum bytes, with no parameters.
constexpr std::size_t minimumBytes = 100;
constexpr std::uint32_t largestRecord = 4096;
constexpr std::uint32_t mostParameters = 1024;

// Plain ASCII only, so each byte of a multi-byte UTF-8 character is refused.
bool printable(std::uint8_t b) noexcept { return b >= 32 && b <= 126; }

void put16(std::uint8_t* p, std::uint16_t v) noexcept
{
    p[0] = (std::uint8_t) v;
    p[1] = (std::uint8_t) (v >> 8);
}
// Shifting fixes the byte order whatever the host's: 0x01020304 is stored as 04 03 02 01.
void put32(std::uint8_t* p, std::uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i)
        p[i] = (std::uint8_t) (v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) noexcept
{
    for (int i = 0; i < 8; ++i)
        p[i] = (std::uint8_t) (v >> (8 * i));
}
std::uint16_t get16(const std::uint8_t* p) noexcept { return (std::uint16_t) (p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p) noexcept
{
    // Each byte is widened before its shift; as a plain int, a top byte of 128 or more would not
    // fit after the shift by 24.
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}
std::uint64_t get64(const std::uint8_t* p) noexcept { return (std::uint64_t) get32(p) | ((std::uint64_t) get32(p + 4) << 32); }

std::uint32_t floatBits(float v) noexcept
{
    std::uint32_t b;
    // Copying the bytes reads the float's representation without breaking the aliasing rules.
    std::memcpy(&b, &v, sizeof b);
    return b;
}
float bitsFloat(std::uint32_t b) noexcept
{
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// One entry per byte value for the reflected CRC-32, built at compile time. Entry 128 shifts down
// to 1 in seven steps and the eighth gives 0xEDB88320.
struct CrcTable
{
    std::uint32_t t[256];
    constexpr CrcTable() : t()
    {
        for (std::uint32_t n = 0; n < 256; ++n)
        {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
    }
};
constexpr CrcTable crcTable;
} // namespace

bool OrganPreset::operator==(const OrganPreset& o) const noexcept
{
    if (version != o.version || seed != o.seed || flags != o.flags || name != o.name)
        return false;
    // Comparing bits makes a NaN equal to an identical NaN, while 0.0 and -0.0 differ.
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (floatBits(parameters[i]) != floatBits(o.parameters[i]))
            return false;
    return true;
}

// Null data gives 0, and so does a length of 0, since the initial value and the final inversion
// cancel.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length) noexcept
{
    if (data == nullptr)
        return 0;
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
        c = crcTable.t[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

OrganPreset makeDefaultPreset() noexcept
{
    OrganPreset p;
    p.seed = kDefaultOrganSeed;
    for (std::uint16_t i = 0; i < kNumOrganParameters; ++i)
        p.parameters[i] = descriptor(i).defaultValue;
    return p;
}

void setPresetName(OrganPreset& preset, const char* text) noexcept
{
    preset.name.fill(0);
    if (text == nullptr)
        return;
    for (std::size_t i = 0; i < 63 && text[i] != 0; ++i)
        if (printable((std::uint8_t) text[i]))
            preset.name[i] = (std::uint8_t) text[i];
}

OrganPresetEncoding encodePreset(const OrganPreset& preset, std::uint8_t* buffer, std::size_t capacity) noexcept
{
    // A refused call leaves the buffer untouched.
    if (buffer == nullptr || capacity < kOrganPresetBytes)
        return {};
    std::uint8_t* b = buffer;
    std::memset(b, 0, kOrganPresetBytes);
    std::memcpy(b, magic, sizeof magic);
    put16(b + 8, 1);
    put16(b + 10, (std::uint16_t) headerSize);
    put32(b + 12, (std::uint32_t) kOrganPresetBytes);
    put32(b + 16, kNumOrganParameters);
    put32(b + 20, preset.flags);
    put64(b + 24, preset.seed != 0 ? preset.seed : kDefaultOrganSeed);
    for (std::size_t i = 0; i < 63; ++i)
    {
        const std::uint8_t c = preset.name[i];
        b[headerSize + i] = printable(c) ? c : 0;
    }
    // The last name byte stays zero, so a name has at most 63 characters.
    b[headerSize + 63] = 0;
    for (std::uint16_t i = 0; i < kNumOrganParameters; ++i)
        put32(b + headerSize + 64 + 4 * i, floatBits(clamp(i, preset.parameters[i])));
    put32(b + kOrganPresetBytes - 4, crc32(b, kOrganPresetBytes - 4));
    return { true, kOrganPresetBytes };
}

OrganPresetResult decodePreset(const std::uint8_t* data, std::size_t size, OrganPreset& destination) noexcept
{
    // Every check comes before the first write, so a refused record leaves the
    // destination whole.
    if (data == nullptr)
        return OrganPresetResult::noData;
    // From here the fixed header fields, which end at byte 32, can be read.
    if (size < minimumBytes)
        return OrganPresetResult::tooShort;
    if (std::memcmp(data, magic, sizeof magic) != 0)
        return OrganPresetResult::badMagic;
    if (get16(data + 8) != 1)
        return OrganPresetResult::badVersion;
    // Widened to 64 bits so that the sums below cannot wrap.
    const std::uint64_t h = get16(data + 10);
    const std::uint64_t t = get32(data + 12);
    const std::uint64_t m = get32(data + 16);
    // The 68 is the name plus the checksum. A record may be shorter than the data given; bytes
    // after it are ignored.
    if (h < headerSize || t > largestRecord || t > size || t < h + 68)
        return OrganPresetResult::badLayout;
    // With a 32-byte header, 10 parameters need at least 140 bytes. A longer record passes, its
    // extra bytes covered by the checksum but not read.
    if (m > mostParameters || t < h + 4 * m + 68)
        return OrganPresetResult::badLayout;
    if (crc32(data, (std::size_t) t - 4) != get32(data + t - 4))
        return OrganPresetResult::badChecksum;

    // Parameters the record does not carry keep these defaults.
    OrganPreset p = makeDefaultPreset();
    p.flags = data[20] & 7u;
    const std::uint64_t seed = get64(data + 24);
    p.seed = seed != 0 ? seed : kDefaultOrganSeed;
    std::size_t kept = 0;
    // Skipped bytes leave no gap: 'A', 9, 'B', 0 reads as "AB".
    for (std::size_t i = 0; i < 64 && kept < 63; ++i)
    {
        const std::uint8_t c = data[h + i];
        if (c == 0)
            break;
        if (printable(c))
            p.name[kept++] = c;
    }
    // Parameters beyond the known ones are ignored.
    const std::uint64_t count = m < kNumOrganParameters ? m : kNumOrganParameters;
    for (std::uint16_t i = 0; i < count; ++i)
        p.parameters[i] = clamp(i, bitsFloat(get32(data + h + 64 + 4 * i)));
    destination = p;
    return OrganPresetResult::decoded;
}

const char* describePresetResult(OrganPresetResult result) noexcept
{
    switch (result)
    {
        case OrganPresetResult::decoded:
            return "Preset de órgão lido.";
        case OrganPresetResult::noData:
            return "Preset de órgão vazio: nenhum dado foi recebido.";
        case OrganPresetResult::tooShort:
            return "Preset de órgão incompleto: o arquivo foi cortado (menos de 100 bytes).";
        case OrganPresetResult::badMagic:
            return "Estes dados não são um preset de órgão do TavrelDAW.";
        case OrganPresetResult::badVersion:
            return "Preset de órgão de uma versão que este programa não lê.";
        case OrganPresetResult::badLayout:
            return "Preset de órgão com tamanho inválido: cortado ou maior que o permitido.";
        case OrganPresetResult::badChecksum:
            return "Preset de órgão danificado: a soma de verificação (CRC-32) não confere.";
    }
    // Reached only by a value outside the enumerators above.
    return "Preset de órgão inválido.";
}
} // namespace tavreldaw::organ
