// The readers check a file's size against what its format can hold before
// they read it, and a sample file's streams against what the bank may decode
// before they decode them: an oversized program, sample or piano file (sparse
// files here, so the test costs no disk) is refused at once, and a hostile
// sample chunk whose every possible start walks its whole length costs no
// decoding at all.
#include "NpnoTestWriter.h"
#include "NsmpTestWriter.h"
#include "Stage4TestWriter.h"
#include "nord/engine/formats/NpnoBank.h"
#include "nord/engine/formats/NsmpBank.h"
#include "nord/engine/formats/NsmpStream.h"
#include "nord/engine/formats/Stage4Container.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavreldaw::nord;

namespace
{
// `head` at the start of a file of `size` bytes whose rest is a hole.
juce::File sparseFile(const juce::File& f, const std::vector<std::uint8_t>& head, std::uint64_t size)
{
    EXPECT_TRUE(f.replaceWithData(head.data(), head.size()));
    std::error_code ec;
    std::filesystem::resize_file(f.getFullPathName().toStdString(), size, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ((std::uint64_t) f.getSize(), size);
    return f;
}
} // namespace

// A program's 24 blocks hold at most 48 + 24 x 256 bytes: such a program
// reads, and a 3 GB file with a program's header is refused unread.
TEST(NordFileSizeCaps, AProgramFileFarAboveTheFormatsLargestIsRefusedUnread)
{
    tavreltest::TempDir dir;
    // Every block at its full 255 bytes.
    const auto bytes = nordtest::ProgramFile::withBlocks(std::vector<std::size_t>(24, 255), "ns4p").bytes();
    ASSERT_EQ(bytes.size(), 48u + 24u * 256u);
    const auto fits = dir.file().getChildFile("Largest.ns4p");
    ASSERT_TRUE(fits.replaceWithData(bytes.data(), bytes.size()));
    juce::String error;
    EXPECT_TRUE(readStage4ProgramFile(fits, &error).ok) << error;

    const auto huge = sparseFile(dir.file().getChildFile("Huge.ns4p"), bytes, 3ull << 30);
    error.clear();
    const auto p = readStage4ProgramFile(huge, &error);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(error, "Failed to read file: " + huge.getFullPathName());
    EXPECT_GE(kStage4MaxFileBytes, 48 + 24 * 256);
}

// Sample and piano files above the 0x7FF00000 bytes a reader takes are refused
// before anything is read.
TEST(NordFileSizeCaps, SampleAndPianoFilesAboveTheReadersLimitAreRefusedUnread)
{
    tavreltest::TempDir dir;
    nordtest::SineSampleSpec spec;
    const auto sample = sparseFile(dir.file().getChildFile("Huge.nsmp4"), nordtest::sineSampleFile(spec),
                                   (std::uint64_t) NsmpBank::kMaxFileBytes + 1);
    NsmpBank bank;
    juce::String error;
    EXPECT_FALSE(bank.loadFile(sample, &error));
    EXPECT_EQ(error, "Failed to read NSMP file: " + sample.getFullPathName());

    const auto piano = sparseFile(dir.file().getChildFile("Huge.npno"), nordtest::sineKeyPianoFile(0x1234, 1000.0, 0.1),
                                  (std::uint64_t) NpnoBank::kMaxFileBytes + 1);
    NpnoBank grand;
    error.clear();
    EXPECT_FALSE(grand.loadFile(piano, &error));
    EXPECT_FALSE(error.isEmpty());
}

namespace
{
// A generation-4 stk chunk whose coded stream runs its whole length from every
// start the reader tries (blocks of 16382 one-bit residuals whose zero bodies
// read as empty headers from any later start), then ends on an order-8 header
// and 64 stray bytes, so no start reaches the chunk's end.
std::vector<std::uint8_t> hostileChunk(int blocks, bool strayTail)
{
    std::vector<std::uint8_t> stream;
    for (int b = 0; b < blocks; ++b)
    {
        const std::uint32_t h = 16382u; // order 0, width 1
        for (int k = 3; k >= 0; --k)
            stream.push_back((std::uint8_t)(h >> (8 * k)));
        stream.insert(stream.end(), 2048, 0);
    }
    if (strayTail)
    {
        const std::uint32_t end = 8u << 14; // order 8: the stream ends here
        for (int k = 3; k >= 0; --k)
            stream.push_back((std::uint8_t)(end >> (8 * k)));
        stream.insert(stream.end(), 64, 0x5A);
    }
    nordtest::StkChunk c;
    c.hint = 2;
    return c.data(stream);
}
} // namespace

TEST(NordFileSizeCaps, AHostileStreamCostsNoDecodingFromAnyStart)
{
    // 200 blocks: 3.3 million samples from each of the 144 starts and channel counts.
    const auto chunk = hostileChunk(200, true);
    std::uint64_t budget = 1000000000;
    EXPECT_FALSE(buildNsmpSample(chunk.data(), chunk.size(), 11, false, 2, false, &budget).has_value());
    EXPECT_EQ(budget, 1000000000u) << "no start was decoded";

    // Without the stray tail the stream is good: decoded once, charged once.
    const auto good = hostileChunk(200, false);
    budget = 1000000000;
    const auto s = buildNsmpSample(good.data(), good.size(), 11, false, 2, false, &budget);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->channels, 2);
    EXPECT_EQ(s->frames, 200 * 8191);
    EXPECT_EQ(budget, 1000000000u - 200u * 16382u);

    // A budget smaller than the stream: no sample, the budget spent.
    budget = 1000;
    EXPECT_FALSE(buildNsmpSample(good.data(), good.size(), 11, false, 2, false, &budget).has_value());
    EXPECT_EQ(budget, 0u);
}
