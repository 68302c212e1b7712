/*
 * Checks how a file's kind is found from its first bytes, its extension or its name, and how the
 * fields of its header are read. The helper cbin makes zero-filled files with a valid start, and
 * the tests set single bytes on top. Content is tried first and the extension settles what the
 * content leaves open, so many cases pair bytes of one kind with the extension of another. The
 * last test covers the functions that split paths and strip extensions.
 */
#include "nord/engine/formats/NordFileKind.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tavreldaw::nord;

namespace
{
// The magic is at 0, the variant at 4, the tag at 8 and the version at 20, little-endian: 420 is
// stored as A4 01. The size must be at least 22 for the version to fit.
std::vector<std::uint8_t> cbin(const char* tag, std::size_t size, std::uint8_t variant = 1, std::uint16_t version = 0)
{
    std::vector<std::uint8_t> b(size, 0);
    std::memcpy(b.data(), "CBIN", 4);
    b[4] = variant;
    std::memcpy(b.data() + 8, tag, 4);
    b[20] = (std::uint8_t) version;
    b[21] = (std::uint8_t) (version >> 8);
    return b;
}

NordFileKind classify(const std::vector<std::uint8_t>& b, const char* ext)
{
    return classifyNordFileData(b.data(), b.size(), ext);
}
} // namespace

TEST(NordFileKind, ContentDecidesBeforeTheExtension)
{
    // The four bytes of the zip signature outrank the .ns4p extension.
    const std::vector<std::uint8_t> zip { 0x50, 0x4B, 0x03, 0x04, 0, 0 };
    EXPECT_EQ(classify(zip, ".ns4p"), NordFileKind::Bundle);
    EXPECT_EQ(classify(cbin("ns4p", 64), ".zip"), NordFileKind::Program);
    // The Stage 4 tags exist only in lower case: an upper-case tag falls to the extension.
    EXPECT_EQ(classify(cbin("NS4P", 64), ".ns4y"), NordFileKind::SynthPreset);
    EXPECT_EQ(classify(cbin("NS4P", 64), ".wav"), NordFileKind::Unknown);
    EXPECT_EQ(classify(cbin("NPDL", 64), ".txt"), NordFileKind::Piano);
    // With no data at all the extension decides, in either case of letters.
    EXPECT_EQ(classifyNordFileData(nullptr, 0, ".NS4T"), NordFileKind::SystemSettings);
}

TEST(NordFileKind, SampleGenerations)
{
    // The cases sit on the borders. The letters WS at byte 25 give the oldest kind even at version
    // 400 with a .nsmp4 name. Without them 400 gives Sample4 and 300 gives Sample3, and at 299 the
    // extension chooses.
    struct Case { std::uint16_t version; bool ws; const char* ext; NordFileKind kind; };
    for (const auto& c : { Case { 400, true, ".nsmp4", NordFileKind::Sample }, Case { 400, false, ".nsmp", NordFileKind::Sample4 },
                           Case { 300, false, ".nsmp", NordFileKind::Sample3 }, Case { 299, false, ".nsmp3", NordFileKind::Sample3 },
                           Case { 299, false, ".NSMP4", NordFileKind::Sample4 }, Case { 299, false, ".nsmp", NordFileKind::Sample } })
    {
        auto b = cbin("nsmp", 40, 1, c.version);
        if (c.ws)
            b[25] = 'W', b[26] = 'S';
        EXPECT_EQ(classify(b, c.ext), c.kind) << c.version << " " << c.ext;
    }
}

TEST(NordFileKind, HeaderFields)
{
    auto b = cbin("ns4p", 24);
    b[5] = 7;
    // Both words are little-endian, so bytes 11 and 1 give 1 x 256 + 11 = 267.
    b[12] = 3, b[14] = 11, b[15] = 1;
    b[16] = 0x10, b[17] = 0x20;
    // The third byte of the version at 20, hence 0x10000 when all four are read.
    b[22] = 1;
    auto h = readCbinHeader(b.data(), b.size());
    EXPECT_TRUE(h.found);
    EXPECT_STREQ(h.typeTag, "ns4p");
    EXPECT_EQ(h.byte5, 7);
    EXPECT_EQ(h.wordA, 3);
    EXPECT_EQ(h.wordB, 256 + 11);
    EXPECT_EQ(h.length16, 0x2010u);
    EXPECT_EQ(h.version32, 0x10000u);
    // Exactly 24 bytes: found, but nothing of the longer fields.
    EXPECT_EQ(h.length24, 0u);
    EXPECT_EQ(h.payloadLength, 0u);
    EXPECT_EQ(h.trailer, 0);

    // One byte short of the smallest header, and then a null pointer with a size: neither counts
    // as a header.
    EXPECT_FALSE(readCbinHeader(b.data(), 23).found);
    EXPECT_FALSE(readCbinHeader(nullptr, 100).found);

    // Flag-0 variant: length at 16 and the last two bytes as trailer.
    auto f = cbin("npno", 30, 0);
    // The trailer is the last two bytes of the file, here 28 and 29, read little-endian as 0x1234.
    f[16] = 5, f[28] = 0x34, f[29] = 0x12;
    h = readCbinHeader(f.data(), f.size());
    EXPECT_EQ(h.payloadLength, 5u);
    EXPECT_EQ(h.trailer, 0x1234);
    EXPECT_EQ(h.length24, 0u);
    // Non-zero variant: the word at 24.
    auto g = cbin("ns4p", 28);
    g[24] = 0x78, g[25] = 0x56, g[26] = 0x34, g[27] = 0x12;
    h = readCbinHeader(g.data(), g.size());
    EXPECT_EQ(h.length24, 0x12345678u);
    EXPECT_EQ(h.payloadLength, 0x12345678u);
}

TEST(NordFileKind, ByName)
{
    // A bare tag without a dot counts as an extension, and spaces around it are ignored.
    EXPECT_EQ(detectNordFileKindByName("  ns4p  "), NordFileKind::Program);
    EXPECT_EQ(detectNordFileKindByName(""), NordFileKind::Unknown);
    EXPECT_EQ(detectNordFileKindByName("Song.NS4P"), NordFileKind::Program);
    EXPECT_EQ(detectNordFileKindByName("npno"), NordFileKind::Piano);
    EXPECT_EQ(detectNordFileKindByName("Backup.ns4b"), NordFileKind::Bundle);
    EXPECT_EQ(detectNordFileKindByName("a.nsmp2"), NordFileKind::Sample);
    EXPECT_EQ(detectNordFileKindByName("a.wav"), NordFileKind::Unknown);
}

TEST(NordFileKind, ByFileReadsTheHeadOrFallsBackToTheName)
{
    tavreltest::TempDir dir;
    const auto sample = dir / "x.nsmp";
    const auto b = cbin("nsmp", 100, 1, 420);
    ASSERT_TRUE(sample.replaceWithData(b.data(), b.size()));
    // The name alone would give Sample. Version 420 in the header makes it Sample4, which shows
    // that the file was read.
    EXPECT_EQ(detectNordFileKind(sample), NordFileKind::Sample4);
    // There is no file to read, so its name decides.
    EXPECT_EQ(detectNordFileKind(dir / "missing.NS4Y"), NordFileKind::SynthPreset);
}

TEST(NordFileKind, StrippingAndPaths)
{
    struct Case { const char* in; const char* out; };
    // One extension is removed at most, and only a known one: "Grand.ns4p.zip" keeps its ".ns4p"
    // and "Grand.wav" stays whole.
    for (const auto& c : { Case { "Grand.ns4pbundle", "Grand" }, Case { "Grand.NS4P", "Grand" }, Case { "Grand.ns4p.zip", "Grand.ns4p" },
                           Case { "Grand.wav", "Grand.wav" }, Case { "Pad.nsmp4", "Pad" }, Case { "B.ns4pb", "B" } })
        EXPECT_EQ(stripNordFileExtension(c.in), c.out) << c.in;
    EXPECT_TRUE(isNordBundleExtension(".ZIP"));
    EXPECT_FALSE(isNordBundleExtension(".ns4p"));
    EXPECT_TRUE(isNordLibraryFileExtension(".NS4P"));
    EXPECT_TRUE(isNordLibraryFileExtension(".ns4pbundle"));
    // The two questions differ: .zip is a bundle extension but not a library one, while .ns4p is
    // the other way round.
    EXPECT_FALSE(isNordLibraryFileExtension(".zip"));
    EXPECT_FALSE(isNordLibraryFileExtension(".wav"));
    // Both kinds of slash separate folders, even mixed in one path.
    EXPECT_EQ(nordPathFileName("a\\b/c.ns4p"), "c.ns4p");
    EXPECT_EQ(nordPathFileName("plain"), "plain");
    EXPECT_EQ(nordPathBaseName("dir\\My.Song.ns4p"), "My.Song");
    // A name with no extension has an empty base name, although nordPathFileName returns such a
    // name whole. Callers must expect the empty text.
    EXPECT_EQ(nordPathBaseName("dir/noext"), "");
}
