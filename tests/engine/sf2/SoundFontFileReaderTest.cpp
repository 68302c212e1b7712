// The bank file reader against the file's own bytes: small reads through the
// buffer, reads across its edge, reads longer than it (straight from the file),
// skips inside and beyond it, the end of the file and the rewind.
#include "engine/sf2/detail/SoundFontFileReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using tavrelsf2::detail::SoundFontFileReader;

constexpr int bufferBytes = 4096;

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t x = 2463534242u;
    for (auto& b : v)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = (uint8_t) x;
    }
    return v;
}

struct Step
{
    bool skip;
    uint32_t bytes;
};

TEST(SoundFontFileReader, DeliversTheFileInOrderWhateverTheReadsAndSkips)
{
    const auto bytes = pattern(100000);
    juce::TemporaryFile temp;
    ASSERT_TRUE(temp.getFile().replaceWithData(bytes.data(), bytes.size()));
    juce::FileInputStream file(temp.getFile());
    ASSERT_TRUE(file.openedOk());
    SoundFontFileReader reader(file, bufferBytes);

    // Header-sized reads, a read across the buffer's edge, reads of exactly and
    // well over the buffer's length, skips inside and past the buffered bytes.
    const Step steps[] = { { false, 8 },    { false, 12 },    { true, 100 },    { false, 4000 },
                           { false, 4096 }, { true, 5 },      { false, 30000 }, { true, 20000 },
                           { false, 3 },    { false, 10000 }, { true, 1 },      { false, 7 } };
    size_t at = 0;
    for (const auto& s : steps)
    {
        if (s.skip)
        {
            ASSERT_TRUE(reader.skip(s.bytes)) << at;
            at += s.bytes;
            continue;
        }
        std::vector<uint8_t> got(s.bytes, 0xEE);
        ASSERT_EQ(reader.read(got.data(), s.bytes), s.bytes) << at;
        ASSERT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + (long) at)) << at;
        at += s.bytes;
    }

    // The end of the file: a short read, then nothing.
    std::vector<uint8_t> rest(bytes.size());
    EXPECT_EQ(reader.read(rest.data(), (uint32_t) rest.size()), (uint32_t) (bytes.size() - at));
    EXPECT_TRUE(std::equal(bytes.begin() + (long) at, bytes.end(), rest.begin()));
    EXPECT_EQ(reader.read(rest.data(), 10), 0u);

    ASSERT_TRUE(reader.rewind());
    std::vector<uint8_t> again(bytes.size());
    EXPECT_EQ(reader.read(again.data(), (uint32_t) again.size()), (uint32_t) bytes.size());
    EXPECT_EQ(again, bytes);
}
} // namespace
