// Pooled blocks, through a class that takes its storage from them as the
// engine's effect units do.
#include "platform/PooledBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
using namespace tavrelplatform::pages;

struct Unit
{
    int kind = 3;
    float memory[9000] {};

    static void* operator new(std::size_t bytes) { return PooledBlocks::allocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { PooledBlocks::release(p, bytes); }
};

struct Large
{
    char bytes[largePage] {};

    static void* operator new(std::size_t bytes) { return PooledBlocks::allocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { PooledBlocks::release(p, bytes); }
};

// Objects are initialised, aligned and kept apart from one another across more
// than one large page; a released block is reused and initialised afresh; an
// object too large to share a page gets a large page of its own.
TEST(PooledBlocks, HoldDistinctObjectsAndReuseReleasedBlocks)
{
    std::vector<std::unique_ptr<Unit>> units;
    for (int i = 0; i < 40; ++i)
    {
        units.push_back(std::make_unique<Unit>());
        auto& u = *units.back();
        ASSERT_EQ((std::uintptr_t) &u % 64, 0u);
        ASSERT_EQ(u.kind, 3);
        ASSERT_TRUE(std::all_of(std::begin(u.memory), std::end(u.memory), [](float x) { return x == 0.0f; })) << i;
        std::fill(std::begin(u.memory), std::end(u.memory), float(i + 1));
    }
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(units[size_t(i)]->memory[8999], float(i + 1)) << i;

    const Unit* released = units[7].get();
    units[7].reset();
    auto again = std::make_unique<Unit>();
    EXPECT_EQ(again.get(), released);
    EXPECT_EQ(again->memory[0], 0.0f);

    auto large = std::make_unique<Large>();
    EXPECT_EQ((std::uintptr_t) large.get() % largePage, 0u);
    EXPECT_EQ(large->bytes[largePage - 1], 0);
}
} // namespace
