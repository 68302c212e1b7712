// Zeroed and bulk blocks, checked against the kernel's own view of which pages
// of the process are backed (mincore).
#include "platform/PageMemory.h"
#include "support/BackedPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace
{
using namespace tavrelplatform::pages;
using tavreltest::backedPages;

TEST(PageMemory, ALargeZeroedBlockIsBackedOnlyWhereWritten)
{
    constexpr size_t bytes = 4 * 1024 * 1024;
    auto* p = static_cast<unsigned char*>(allocateZeroed(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(backedPages(p, bytes), 0u);
    p[0] = 1;
    p[bytes / 2] = 2;
    // The two writes lie 2 MiB apart, so they fall on different pages; a count above 2 would mean
    // that untouched neighbours were backed along with them.
    EXPECT_EQ(backedPages(p, bytes), 2u);
    // Unwritten bytes read as zeros (reading does not back them with memory of their own).
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[bytes - 1], 0);
    releaseZeroed(p, bytes);
}

TEST(PageMemory, SmallZeroedBlocksAreZero)
{
    // The last size is one byte under the mappedFrom limit; only the contents are checked here,
    // not which pages are backed.
    for (size_t bytes : { (size_t) 1, (size_t) 100, mappedFrom - 1 })
    {
        auto* p = static_cast<unsigned char*>(allocateZeroed(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(std::all_of(p, p + bytes, [](unsigned char c) { return c == 0; })) << bytes;
        releaseZeroed(p, bytes);
    }
}

TEST(PageMemory, ResizingKeepsStorageOfTheSameSizeAndReplacesOtherSizes)
{
    ZeroedVector<uint16_t> v;
    EXPECT_TRUE(resizeZeroed(v, 65536));
    EXPECT_EQ(v.size(), 65536u);
    EXPECT_EQ(backedPages(v.data(), v.size() * sizeof(uint16_t)), 0u);
    v[10] = 7;
    const auto* kept = v.data();
    // False means the storage was kept, old values included, so the 7 at index 10 survives.
    EXPECT_FALSE(resizeZeroed(v, 65536));
    EXPECT_EQ(v.data(), kept);
    EXPECT_EQ(v[10], 7); // its owner clears what it wrote
    // True means new storage: the 7 is not carried over, and `kept` must not be read from here on.
    EXPECT_TRUE(resizeZeroed(v, 131072));
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](uint16_t x) { return x == 0; }));
}

TEST(PageMemory, BulkBlocksHoldWhatIsWritten)
{
    // Zero bytes must still give a non-null pointer, and the last size is no multiple of
    // largePage.
    for (size_t bytes : { (size_t) 0, (size_t) 1000, largePage, largePage * 3 + 17 })
    {
        auto* p = static_cast<unsigned char*>(allocateBulk(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        if (bytes >= largePage)
        {
            EXPECT_EQ((uintptr_t) p % largePage, 0u) << bytes;
        }
        // A step just under 4096 reaches each 4 KiB page and varies the value: 0, 253 (4093), 250
        // (8186).
        for (size_t i = 0; i < bytes; i += 4093)
            p[i] = (unsigned char) i;
        for (size_t i = 0; i < bytes; i += 4093)
            ASSERT_EQ(p[i], (unsigned char) i) << bytes;
        releaseBulk(p);
    }
}
} // namespace
