// The pipe organ in a block flooded with events: past the configured count
// each event takes effect at the start of its run of 16 samples of the
// engine's sample counter (the block's start where that run began in the
// block before), and below it, or with the rule off, at its own sample. The
// reference each time is the same note struck alone at the sample where it
// should sound.
#include "organ/engine/PipeOrganEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
constexpr std::uint64_t kBlock = 128;

struct Played
{
    std::vector<float> left, right;
};

// `lead` samples of silence, then a block holding a strike of middle C at
// `offset` and `fillers` releases of keys that never sounded, spread over
// the block (they change nothing heard, only the block's count of events),
// then two more blocks for the note to sound on.
Played play(std::uint64_t lead, std::uint32_t offset, int fillers, std::uint32_t denseBlockEvents)
{
    PipeOrganConfig config;
    config.maximumBlock = kBlock;
    config.denseBlockEvents = denseBlockEvents;
    auto engine = std::make_unique<PipeOrganEngine>();
    EXPECT_TRUE(engine->prepare(config));
    std::vector<float> l(kBlock), r(kBlock);
    Played out;
    const auto block = [&](std::uint64_t n) {
        EXPECT_TRUE(engine->process(l.data(), r.data(), n));
        out.left.insert(out.left.end(), l.begin(), l.begin() + (long) n);
        out.right.insert(out.right.end(), r.begin(), r.begin() + (long) n);
    };
    if (lead > 0)
        block(lead);
    EXPECT_TRUE(engine->noteOn(0, 60, 100, offset));
    for (int i = 0; i < fillers; ++i)
        EXPECT_TRUE(engine->noteOff(1, 100 + i % 20, (std::uint32_t) ((std::uint64_t) i * kBlock / (std::uint64_t) fillers)));
    for (int b = 0; b < 3; ++b)
        block(kBlock);
    return out;
}

// The first sample that is not silent, counted from the start of the
// block that holds the strike.
long firstSound(const Played& p, std::uint64_t lead)
{
    for (std::size_t i = (std::size_t) lead; i < p.left.size(); ++i)
        if (p.left[i] != 0.0f || p.right[i] != 0.0f)
            return (long) (i - lead);
    return -1;
}

struct DenseCase
{
    std::uint64_t lead;    // samples before the flooded block
    std::uint32_t offset;  // where the strike is queued
    std::uint32_t soundAt; // where it should sound in a flooded block
};

std::ostream& operator<<(std::ostream& os, const DenseCase& c)
{
    return os << "lead " << c.lead << ", offset " << c.offset << " -> " << c.soundAt;
}

class PipeDenseBlock : public testing::TestWithParam<DenseCase>
{
};

// Worked by hand: the runs of 16 start where the sample counter is a
// multiple of 16, so after 40 samples the block's runs start at 8, 24, ...
// and its first 8 samples belong to a run that began before it.
INSTANTIATE_TEST_SUITE_P(Offsets, PipeDenseBlock,
                         testing::Values(DenseCase { 0, 21, 16 }, DenseCase { 0, 16, 16 }, DenseCase { 0, 15, 0 },
                                         DenseCase { 0, 127, 112 }, DenseCase { 40, 3, 0 }, DenseCase { 40, 10, 8 },
                                         DenseCase { 40, 30, 24 }, DenseCase { 40, 8, 8 }));
} // namespace

TEST_P(PipeDenseBlock, AFloodedBlockStrikesAtTheStartOfTheRun)
{
    const auto& c = GetParam();
    const Played alone = play(c.lead, c.soundAt, 0, 64);
    ASSERT_EQ(firstSound(alone, c.lead), (long) c.soundAt); // the reference sounds where it is struck
    // 70 events in the block: past 64.
    const Played flooded = play(c.lead, c.offset, 69, 64);
    EXPECT_EQ(flooded.left, alone.left);
    EXPECT_EQ(flooded.right, alone.right);
}

TEST_P(PipeDenseBlock, BelowTheCountOrWithTheRuleOffEveryEventKeepsItsSample)
{
    const auto& c = GetParam();
    const Played alone = play(c.lead, c.offset, 0, 64);
    ASSERT_EQ(firstSound(alone, c.lead), (long) c.offset);
    // 64 events: not past the count.
    const Played busy = play(c.lead, c.offset, 63, 64);
    EXPECT_EQ(busy.left, alone.left);
    EXPECT_EQ(busy.right, alone.right);
    const Played unruled = play(c.lead, c.offset, 69, 0);
    EXPECT_EQ(unruled.left, alone.left);
    EXPECT_EQ(unruled.right, alone.right);
}
