/*
 * Pushes made-up audio callbacks into a fresh tap and checks the results: the blocks queued in its
 * fifo, their stream positions and generations, the peak, and the callback and drop counters. A
 * test sets the recording or metering flag, calls push, and takes recorded blocks out through one
 * helper that copies their headers and first samples. Pushing and draining run on the same thread,
 * so the outcome is deterministic and no waiting is needed. The table tests repeat the same steps
 * over several inputs, with a new tap for each case so that no counter carries over.
 */
#include "studio/AudioTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A copy of one queued block's header and the first sample of each channel. It holds values, not
// references, because the slot goes back to the ring as soon as it has been read.
struct Read
{
    int n;
    double rate, startMs;
    int64_t pos;
    uint64_t gen;
    float firstL, firstR;
};

// Empties the queue one block at a time, oldest first, and returns when the fifo has nothing
// ready. A second call therefore returns just the blocks pushed since the first.
std::vector<Read> drain(tavrelstudio::AudioTap& tap)
{
    std::vector<Read> out;
    for (;;)
    {
        int s1, n1, s2, n2;
        tap.fifo.prepareToRead(1, s1, n1, s2, n2);
        if (n1 + n2 == 0)
            break;
        // The fifo describes the readable slots as two ranges because they may wrap round the end
        // of the ring. With one slot asked for, the index comes from whichever range is not empty.
        const auto& b = tap.blocks[(size_t) (n1 > 0 ? s1 : s2)];
        out.push_back({ b.numSamples, b.sampleRate, b.startTimeMs, b.position, b.generation, b.left[0], b.right[0] });
        // Releasing the slot comes after the copy, since from here on a push may write into it
        // again.
        tap.fifo.finishedRead(1);
    }
    return out;
}
} // namespace

TEST(AudioTap, LongCallbackIsCutIntoConsecutiveBlocks)
{
    auto tap = tavrelstudio::makeAudioTap();
    tap->deviceStarting(48000.0);
    tap->recording = true;
    std::vector<float> l(5000, 0.25f), r(5000, -0.5f);
    const float* ch[] = { l.data(), r.data() };
    tap->push(ch, 2, 5000);
    auto blocks = drain(*tap);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].n, 2048);
    EXPECT_EQ(blocks[1].n, 2048);
    EXPECT_EQ(blocks[2].n, 904);
    // Positions count frames from the start of the stream: 0, then 2048, then 2048 + 2048 = 4096.
    EXPECT_EQ(blocks[1].pos, 2048);
    EXPECT_EQ(blocks[2].pos, 4096);
    // Start times are absolute milliseconds: a nanosecond is what a double resolves there.
    EXPECT_NEAR(blocks[1].startMs - blocks[0].startMs, 2048.0 * 1000.0 / 48000.0, 1e-6);
    // The peak is a magnitude over both channels: the left holds 0.25 and the right -0.5, so 0.5
    // is expected.
    EXPECT_FLOAT_EQ(tap->takePeak(), 0.5f);
    // One push counts as one callback, although it was cut into three blocks.
    EXPECT_EQ(tap->callbackCount.load(), 1);
}

TEST(AudioTap, MonoCopiesLeftAndNaNBecomesZero)
{
    auto tap = tavrelstudio::makeAudioTap();
    tap->recording = true;
    std::vector<float> l(64, 0.1f);
    // The NaN goes at index 0 because drain looks at just the first sample of a block. The 0.3
    // after it is the largest finite sample, which shows that a NaN does not spoil the peak.
    l[0] = std::numeric_limits<float>::quiet_NaN();
    l[1] = 0.3f;
    const float* ch[] = { l.data() };
    tap->push(ch, 1, 64);
    auto blocks = drain(*tap);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].firstL, 0.0f);
    EXPECT_EQ(blocks[0].firstR, 0.0f);
    EXPECT_FLOAT_EQ(tap->takePeak(), 0.3f);
}

TEST(AudioTap, FullRingDropsAndPositionShowsGap)
{
    auto tap = tavrelstudio::makeAudioTap();
    tap->recording = true;
    std::vector<float> l(2048, 0.0f);
    const float* ch[] = { l.data() };
    // AbstractFifo keeps one slot free, so the ring holds ringSize - 1 blocks.
    for (int i = 0; i < tavrelstudio::AudioTap::ringSize + 2; ++i)
        tap->push(ch, 1, 2048);
    EXPECT_GT(tap->droppedBlocks.load(), 0);
    const auto dropped = tap->droppedBlocks.load();
    auto first = drain(*tap);
    tap->push(ch, 1, 2048);
    auto next = drain(*tap);
    ASSERT_EQ(next.size(), 1u);
    // With ringSize + 2 pushes and ringSize - 1 slots, three blocks are lost. The last one kept
    // starts at (ringSize - 2) * 2048, so the next one starts at (ringSize - 2 + 1 + 3) * 2048. A
    // reader can thus measure a gap from positions alone.
    EXPECT_EQ(next[0].pos, (first.back().pos + 2048) + dropped * 2048);
}

TEST(AudioTap, RestartingRecordingStartsNewStream)
{
    auto tap = tavrelstudio::makeAudioTap();
    tap->recording = true;
    std::vector<float> l(100, 0.0f);
    const float* ch[] = { l.data() };
    tap->push(ch, 1, 100);
    tap->recording = false;
    // This push runs with recording off and queues nothing, which is why two blocks are expected
    // from three pushes. The third push opens a new stream, with the generation one higher and the
    // position back at 0.
    tap->push(ch, 1, 100);
    tap->recording = true;
    tap->push(ch, 1, 100);
    auto blocks = drain(*tap);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].gen, blocks[0].gen + 1);
    EXPECT_EQ(blocks[1].pos, 0);
}

TEST(AudioTap, MeteringOnlyMeasuresFinitePeak)
{
    auto tap = tavrelstudio::makeAudioTap();
    std::vector<float> l(32, 0.2f);
    l[3] = std::numeric_limits<float>::infinity();
    // The second channel pointer is null although two channels are announced; push has to cope
    // with that.
    const float* ch[] = { l.data(), nullptr };
    tap->push(ch, 2, 32);
    EXPECT_EQ(tap->callbackCount.load(), 0); // neither recording nor metering
    tap->metering = true;
    tap->push(ch, 2, 32);
    EXPECT_EQ(tap->callbackCount.load(), 1);
    // The infinity at index 3 is left out of the peak, which stays at the 0.2 of the other
    // samples.
    EXPECT_FLOAT_EQ(tap->takePeak(), 0.2f);
    EXPECT_EQ(tap->fifo.getNumReady(), 0);
}

namespace
{
// The expected sizes must add up to the frame count, because the test compares their running sum
// with the block positions.
struct ChunkCase
{
    int frames;
    std::vector<int> sizes;
};
class TapChunking : public ::testing::TestWithParam<ChunkCase>
{};
} // namespace

// A callback is cut into blocks of at most 2048 frames with consecutive
// positions and start times one block length apart.
TEST_P(TapChunking, CutsCallbacksIntoConsecutiveBlocks)
{
    const auto& c = GetParam();
    auto tap = tavrelstudio::makeAudioTap();
    tap->deviceStarting(44100.0);
    tap->recording = true;
    std::vector<float> l((size_t) c.frames);
    // A ramp gives each frame its own value, so the first sample of a block tells where its copy
    // began. For 5000 frames the second block must start with 2048 / 5000 = 0.4096.
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = (float) i / (float) l.size();
    const float* ch[] = { l.data(), l.data() };
    tap->push(ch, 2, c.frames);
    const auto blocks = drain(*tap);
    // Stops the test on a mismatch, since the loop below indexes the expected sizes by block
    // number.
    ASSERT_EQ(blocks.size(), c.sizes.size());
    int64_t position = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        EXPECT_EQ(blocks[i].n, c.sizes[i]);
        EXPECT_EQ(blocks[i].pos, position);
        EXPECT_EQ(blocks[i].rate, 44100.0);
        EXPECT_NEAR(blocks[i].startMs - blocks[0].startMs, (double) position * 1000.0 / 44100.0, 1e-6);
        EXPECT_FLOAT_EQ(blocks[i].firstL, l[(size_t) position]);
        position += c.sizes[i];
    }
    EXPECT_EQ(tap->streamPosition.load(), c.frames);
}

// 2049 leaves a tail of a single frame, while 4096 divides evenly and must not produce an empty
// third block.
INSTANTIATE_TEST_SUITE_P(Table, TapChunking,
                         ::testing::Values(ChunkCase { 5000, { 2048, 2048, 904 } }, ChunkCase { 1, { 1 } },
                                           ChunkCase { 256, { 256 } }, ChunkCase { 2048, { 2048 } },
                                           ChunkCase { 2049, { 2048, 1 } }, ChunkCase { 4096, { 2048, 2048 } }));

TEST(AudioTap, NonFiniteSamplesTable)
{
    struct Case
    {
        float in;
        float stored;
    };
    const Case cases[] = { { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                           { std::numeric_limits<float>::infinity(), 0.0f },
                           { -std::numeric_limits<float>::infinity(), 0.0f },
                           { -0.75f, -0.75f },
                           { 0.25f, 0.25f } };
    for (const auto& c : cases)
    {
        auto tap = tavrelstudio::makeAudioTap();
        tap->recording = true;
        // The value on the left, a quiet 0.125 on the right.
        std::vector<float> l(8, c.in), r(8, 0.125f);
        const float* ch[] = { l.data(), r.data() };
        tap->push(ch, 2, 8);
        const auto blocks = drain(*tap);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].firstL, c.stored) << c.in;
        EXPECT_EQ(blocks[0].firstR, 0.125f);
        // A non-finite input counts as 0, so the right channel's 0.125 becomes the peak; for -0.75
        // the peak is 0.75.
        EXPECT_FLOAT_EQ(tap->takePeak(), std::max(std::abs(c.stored), 0.125f)) << c.in;
    }
}

TEST(AudioTap, FullRingTable)
{
    struct Case
    {
        int pushes;
        int64_t dropped;
    };
    // The fifo keeps one slot free: ringSize - 1 blocks wait at most.
    constexpr int held = tavrelstudio::AudioTap::ringSize - 1;
    const Case cases[] = { { held, 0 }, { held + 1, 1 }, { held + 5, 5 } };
    for (const auto& c : cases)
    {
        auto tap = tavrelstudio::makeAudioTap();
        tap->recording = true;
        std::vector<float> l(100, 0.5f);
        const float* ch[] = { l.data() };
        for (int i = 0; i < c.pushes; ++i)
            tap->push(ch, 1, 100);
        EXPECT_EQ(tap->droppedBlocks.load(), c.dropped) << c.pushes;
        // The stream position moves on for dropped blocks too. Pushes of 100 frames fill a slot
        // each, so the limit is in blocks and not in frames.
        EXPECT_EQ(tap->streamPosition.load(), (int64_t) c.pushes * 100);
        const auto queued = drain(*tap);
        ASSERT_EQ((int) queued.size(), std::min(c.pushes, held));
        // The next block carries the position after every frame pushed, lost ones included.
        tap->push(ch, 1, 100);
        const auto next = drain(*tap);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].pos, (int64_t) c.pushes * 100);
        // The gap is zero exactly when nothing was dropped. With held + 5 pushes the queue ends at
        // held * 100 and the next block starts at (held + 5) * 100, a gap of five blocks.
        EXPECT_EQ(next[0].pos - (queued.back().pos + 100) == 0, c.dropped == 0);
    }
}

TEST(AudioTap, GenerationsTable)
{
    enum Step
    {
        deviceStart,
        recordOn,
        recordOff,
        push
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<uint64_t> generations; // of each queued block, from a fresh tap (0)
        // Needs one entry per generation: the check loop indexes both lists, but the length is
        // compared with the generations alone.
        std::vector<int64_t> positions;
    };
    // A device start raises the generation by one and the start of a stream raises it by one more.
    // Hence a restart while recording goes from 1 to 3, and the position returns to 0 without the
    // recording flag changing.
    const Case cases[] = {
        { "first stream", { recordOn, push, push }, { 1, 1 }, { 0, 64 } },
        { "device start then stream", { deviceStart, recordOn, push }, { 2 }, { 0 } },
        { "record off and on", { recordOn, push, recordOff, push, recordOn, push }, { 1, 2 }, { 0, 0 } },
        { "device restart while recording", { recordOn, push, deviceStart, push }, { 1, 3 }, { 0, 0 } },
    };
    for (const auto& c : cases)
    {
        auto tap = tavrelstudio::makeAudioTap();
        std::vector<float> l(64, 0.1f);
        const float* ch[] = { l.data() };
        for (auto s : c.steps)
        {
            if (s == deviceStart)
                tap->deviceStarting(48000.0);
            else if (s == recordOn)
                tap->recording = true;
            else if (s == recordOff)
                tap->recording = false;
            else
                tap->push(ch, 1, 64);
        }
        const auto blocks = drain(*tap);
        ASSERT_EQ(blocks.size(), c.generations.size()) << c.name;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ(blocks[i].gen, c.generations[i]) << c.name << " block " << i;
            EXPECT_EQ(blocks[i].pos, c.positions[i]) << c.name << " block " << i;
        }
    }
}
