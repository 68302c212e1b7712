#include "studio/AudioTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct Read
{
    int n;
    double rate, startMs;
    int64_t pos;
    uint64_t gen;
    float firstL, firstR;
};

std::vector<Read> drain(tavrelstudio::AudioTap& tap)
{
    std::vector<Read> out;
    for (;;)
    {
        int s1, n1, s2, n2;
        tap.fifo.prepareToRead(1, s1, n1, s2, n2);
        if (n1 + n2 == 0)
            break;
        const auto& b = tap.blocks[(size_t) (n1 > 0 ? s1 : s2)];
        out.push_back({ b.numSamples, b.sampleRate, b.startTimeMs, b.position, b.generation, b.left[0], b.right[0] });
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
    EXPECT_EQ(blocks[1].pos, 2048);
    EXPECT_EQ(blocks[2].pos, 4096);
    // Start times are absolute milliseconds: a nanosecond is what a double resolves there.
    EXPECT_NEAR(blocks[1].startMs - blocks[0].startMs, 2048.0 * 1000.0 / 48000.0, 1e-6);
    EXPECT_FLOAT_EQ(tap->takePeak(), 0.5f);
    EXPECT_EQ(tap->callbackCount.load(), 1);
}

TEST(AudioTap, MonoCopiesLeftAndNaNBecomesZero)
{
    auto tap = tavrelstudio::makeAudioTap();
    tap->recording = true;
    std::vector<float> l(64, 0.1f);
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
    const float* ch[] = { l.data(), nullptr };
    tap->push(ch, 2, 32);
    EXPECT_EQ(tap->callbackCount.load(), 0); // neither recording nor metering
    tap->metering = true;
    tap->push(ch, 2, 32);
    EXPECT_EQ(tap->callbackCount.load(), 1);
    EXPECT_FLOAT_EQ(tap->takePeak(), 0.2f);
    EXPECT_EQ(tap->fifo.getNumReady(), 0);
}
