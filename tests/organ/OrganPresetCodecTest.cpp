// The preset codec against zlib's crc32 and the record layout worked out by
// hand; every refusal must leave the destination untouched.
#include "organ/engine/OrganPresetCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
std::vector<std::uint8_t> encode(const OrganPreset& p)
{
    std::vector<std::uint8_t> bytes(kOrganPresetBytes);
    const auto r = encodePreset(p, bytes.data(), bytes.size());
    // ASSERT_TRUE returns without a value and so cannot be used in a function that returns the
    // bytes.
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.bytesWritten, kOrganPresetBytes);
    return bytes;
}

std::uint32_t zlibCrc(const std::uint8_t* data, std::size_t n)
{
    // The leading :: picks zlib's function over the codec's own crc32, which the using directive
    // also makes visible. The inner call yields zlib's starting value.
    return (std::uint32_t) ::crc32(::crc32(0L, Z_NULL, 0), data, (uInt) n);
}

// Stores v low byte first, as the record does. There is no bounds check: at + 3 must lie inside b.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (std::uint8_t) (v >> (8 * i));
}

// Recomputes the checksum so that a test reaches the check it aims at.
void reseal(std::vector<std::uint8_t>& b, std::size_t total)
{
    // The checksum fills the last four bytes and covers all before them: for a total of 364 it
    // covers 0 to 359 and sits at 360. Call this after the last edit, or the record is refused as
    // badChecksum.
    put32(b, total - 4, zlibCrc(b.data(), total - 4));
}

// A preset that differs from the default in every field.
OrganPreset sentinel()
{
    OrganPreset p = makeDefaultPreset();
    p.seed = 12345;
    p.flags = 2;
    setPresetName(p, "Sentinela");
    p.parameters.fill(0.5f);
    return p;
}

// A size below the vector's own shows the decoder a truncated record without copying it; the
// default passes the whole vector.
OrganPresetResult decodeInto(const std::vector<std::uint8_t>& b, OrganPreset& out, std::size_t size = SIZE_MAX)
{
    return decodePreset(b.data(), std::min(size, b.size()), out);
}
} // namespace

TEST(OrganPresetCodec, Crc32EqualsZlib)
{
    std::mt19937 rng(7);
    for (std::size_t n : { 0, 1, 3, 255, 360, 4096 })
    {
        std::vector<std::uint8_t> data(n);
        for (auto& b : data)
            b = (std::uint8_t) rng();
        EXPECT_EQ(tavreldaw::organ::crc32(data.data(), n), zlibCrc(data.data(), n)) << n;
    }
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits, so this line does
    // not depend on zlib.
    const std::string check = "123456789";
    EXPECT_EQ(tavreldaw::organ::crc32((const std::uint8_t*) check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(tavreldaw::organ::crc32(nullptr, 10), 0u);

    const auto bytes = encode(makeDefaultPreset());
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= (std::uint32_t) bytes[360 + i] << (8 * i);
    EXPECT_EQ(stored, zlibCrc(bytes.data(), 360));
}

TEST(OrganPresetCodec, DefaultRecordLayoutAndRoundTrip)
{
    const auto def = makeDefaultPreset();
    EXPECT_EQ(def.flags, 7u);
    EXPECT_EQ(def.seed, 0x54415652454C4F52ull);
    EXPECT_EQ(def.version, 0x00010001u);
    const auto bytes = encode(def);
    EXPECT_EQ(std::memcmp(bytes.data(), "TVORGN01", 8), 0);
    // Low byte first: version 1, header length 32, total 0x016C = 364, 66 parameters, flags 7. The
    // total is 32 header + 64 name + 4 x 66 values + 4 checksum.
    const std::uint8_t header[] = { 1, 0, 32, 0, 0x6C, 0x01, 0, 0, 66, 0, 0, 0, 7, 0, 0, 0 };
    EXPECT_EQ(std::memcmp(bytes.data() + 8, header, sizeof header), 0);
    const std::uint8_t seedLe[] = { 'R', 'O', 'L', 'E', 'R', 'V', 'A', 'T' };
    EXPECT_EQ(std::memcmp(bytes.data() + 24, seedLe, 8), 0);
    float master;
    // Values start at 96, after the header and name, so parameter 2 lies at 104.
    std::memcpy(&master, bytes.data() + 96 + 4 * 2, 4);
    EXPECT_EQ(master, -6.0f);

    // Starting from the sentinel exposes a field that decoding fails to overwrite.
    OrganPreset back = sentinel();
    EXPECT_EQ(decodeInto(bytes, back), OrganPresetResult::decoded);
    EXPECT_TRUE(back == def);

    OrganPreset named = def;
    setPresetName(named, "Louvor 1");
    named.seed = 99;
    named.parameters[6] = 5.5f;
    named.parameters[44] = 2;
    EXPECT_EQ(decodeInto(encode(named), back), OrganPresetResult::decoded);
    EXPECT_TRUE(back == named);
    EXPECT_STREQ((const char*) back.name.data(), "Louvor 1");
}

TEST(OrganPresetCodec, EveryFlippedByteIsRefusedWhole)
{
    const auto good = encode(makeDefaultPreset());
    // Stops at 360 because the four bytes after it are the stored checksum.
    for (std::size_t i = 0; i < 360; ++i)
    {
        auto bad = good;
        bad[i] ^= 0x5A;
        OrganPreset out = sentinel();
        const auto r = decodeInto(bad, out);
        // The checksum is not resealed, so the result shows the order of the checks: magic,
        // version, layout, checksum. Bytes 10 to 19 can end either way. Flipping byte 16 turns the
        // count 66 into 24, and 32 + 4 x 24 + 68 = 196 still fits 364, so only the checksum
        // catches it; flipping byte 12 makes the total 54, which the layout check refuses.
        if (i < 8)
            EXPECT_EQ(r, OrganPresetResult::badMagic) << i;
        else if (i < 10)
            EXPECT_EQ(r, OrganPresetResult::badVersion) << i;
        else if (i < 20)
            EXPECT_TRUE(r == OrganPresetResult::badLayout || r == OrganPresetResult::badChecksum) << i;
        else
            EXPECT_EQ(r, OrganPresetResult::badChecksum) << i;
        EXPECT_TRUE(out == sentinel()) << "half-applied at byte " << i;
        EXPECT_NE(std::string(describePresetResult(r)).size(), 0u);
    }
}

TEST(OrganPresetCodec, TruncatedAndOversizedRecordsAreRefused)
{
    const auto good = encode(makeDefaultPreset());
    OrganPreset out = sentinel();
    EXPECT_EQ(decodePreset(nullptr, 364, out), OrganPresetResult::noData);
    // 99 is one byte less than header, name and checksum take together without any parameters.
    EXPECT_EQ(decodeInto(good, out, 99), OrganPresetResult::tooShort);
    EXPECT_EQ(decodeInto(good, out, 363), OrganPresetResult::badLayout); // truncated: total says 364

    auto longer = good;
    put32(longer, 12, 365);
    EXPECT_EQ(decodeInto(longer, out), OrganPresetResult::badLayout);

    std::vector<std::uint8_t> huge(5000, 0);
    std::copy(good.begin(), good.end(), huge.begin());
    // The buffer holds 5000 bytes, so a total of 4097 does not run past the data and is refused
    // all the same.
    put32(huge, 12, 4097);
    EXPECT_EQ(decodeInto(huge, out), OrganPresetResult::badLayout);

    auto manyParams = good;
    put32(manyParams, 16, 1025);
    EXPECT_EQ(decodeInto(manyParams, out), OrganPresetResult::badLayout);
    auto tooMany = good;
    put32(tooMany, 16, 67); // 32 + 4 x 67 + 68 > 364
    EXPECT_EQ(decodeInto(tooMany, out), OrganPresetResult::badLayout);
    auto smallHeader = good;
    smallHeader[10] = 31;
    EXPECT_EQ(decodeInto(smallHeader, out), OrganPresetResult::badLayout);
    // One destination served every refusal above, so a write by any of them would show here.
    EXPECT_TRUE(out == sentinel());

    EXPECT_STREQ(describePresetResult(OrganPresetResult::badChecksum),
                 "Preset de órgão danificado: a soma de verificação (CRC-32) não confere.");
    // One byte too little room makes encoding fail; a null destination reports nothing written.
    EXPECT_FALSE(encodePreset(makeDefaultPreset(), huge.data(), 363).success);
    EXPECT_EQ(encodePreset(makeDefaultPreset(), nullptr, 364).bytesWritten, 0u);
}

TEST(OrganPresetCodec, LaterLayoutsAndForeignValues)
{
    // Count 70 with a longer header and a matching total size: the first 66
    // values are read, the rest ignored.
    const std::uint32_t h = 40, m = 70, t = h + 4 * m + 68;
    // 40 + 4 x 70 + 68 gives 388 bytes. The zero fill also leaves the seed at 24 as 0.
    std::vector<std::uint8_t> b(t, 0);
    std::memcpy(b.data(), "TVORGN01", 8);
    b[8] = 1;
    b[10] = (std::uint8_t) h;
    put32(b, 12, t);
    put32(b, 16, m);
    // All flag bits are set, yet only the low three come back, as 7.
    put32(b, 20, 0xFFFFFFFFu);
    const char name[] = "Igreja\tCentral";
    std::memcpy(b.data() + h, name, sizeof name - 1);
    // Each value is its own index, which proves where it was read. Parameter 65 lies at 40 + 64 +
    // 4 x 65 = 364; a decoder that assumed a 32-byte header would read 356 and get 63.
    for (std::uint32_t i = 0; i < m; ++i)
    {
        float v = (float) i;
        if (i == 0)
            v = 2.6f;
        if (i == 2)
            v = std::numeric_limits<float>::quiet_NaN();
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put32(b, h + 64 + 4 * i, bits);
    }
    reseal(b, t);
    OrganPreset out;
    ASSERT_EQ(decodeInto(b, out), OrganPresetResult::decoded);
    EXPECT_EQ(out.flags, 7u);
    EXPECT_EQ(out.seed, 0x54415652454C4F52ull); // 0 read as the default
    EXPECT_STREQ((const char*) out.name.data(), "IgrejaCentral"); // the tab is skipped
    // Stored values obey the same rules as set(): 2.6 rounds to 3 and NaN becomes the default -6.
    EXPECT_EQ(out.parameters[0], 3.0f);
    EXPECT_EQ(out.parameters[2], -6.0f);
    EXPECT_EQ(out.parameters[6], 6.0f);
    EXPECT_EQ(out.parameters[65], 65.0f);

    // Count 10: parameters 10 .. 65 keep their defaults.
    auto shortList = encode(makeDefaultPreset());
    // The total stays 364 although ten values need only 32 + 40 + 68 = 140; spare room before the
    // checksum is accepted.
    put32(shortList, 16, 10);
    for (int i = 0; i < 10; ++i)
        put32(shortList, 96 + 4 * i, 0);
    reseal(shortList, 364);
    ASSERT_EQ(decodeInto(shortList, out), OrganPresetResult::decoded);
    // Zero differs from the default -6, so this value came from the record.
    EXPECT_EQ(out.parameters[2], 0.0f);
}

TEST(OrganPresetCodec, ParametersBeyondTheStoredCountKeepTheirDefaults)
{
    auto b = encode(makeDefaultPreset());
    put32(b, 16, 10);
    const float eight = 8.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &eight, 4);
    put32(b, 96 + 4 * 12, bits); // parameter 12 lies beyond the count of 10
    reseal(b, 364);
    OrganPreset out;
    ASSERT_EQ(decodeInto(b, out), OrganPresetResult::decoded);
    EXPECT_EQ(out.parameters[12], 0.0f);
}

TEST(OrganPresetCodec, NameWithAControlByteIsCutThere)
{
    OrganPreset p = makeDefaultPreset();
    setPresetName(p, "Igreja\tCentral");
    // The tab becomes a terminator while the text after it stays in the array. A raw tab inside a
    // record is treated differently: decoding skips it and joins the two parts.
    EXPECT_EQ(p.name[6], 0);
    EXPECT_EQ(p.name[7], 'C');
    const auto bytes = encode(p);
    EXPECT_EQ(bytes[32 + 6], 0);
    OrganPreset out;
    ASSERT_EQ(decodeInto(bytes, out), OrganPresetResult::decoded);
    EXPECT_STREQ((const char*) out.name.data(), "Igreja");

    std::string longName(80, 'x');
    setPresetName(p, longName.c_str());
    // The name field has 64 bytes, and the last is kept for the terminator.
    EXPECT_EQ(std::string((const char*) p.name.data()).size(), 63u);
    setPresetName(p, nullptr);
    EXPECT_EQ(p.name[0], 0);
}
