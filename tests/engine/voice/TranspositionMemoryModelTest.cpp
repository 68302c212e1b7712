#include "engine/voice/TranspositionMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <tuple>

namespace
{
// The memory's rules written out plainly, one queue of pending sounding keys
// per channel, MIDI channel and key: a note off takes the oldest note of its
// own MIDI channel, else of the first MIDI channel 1..16 holding one, else
// the key itself.
struct PlainMemory
{
    std::map<std::tuple<int, int, int>, std::deque<int>> pending;

    std::deque<int>& queue(int c, int m, int k) { return pending[{ c, m, k }]; }
    bool push(int c, int m, int k, int sounding)
    {
        auto& q = queue(c, m, k);
        if (q.size() >= 8)
            return false;
        q.push_back(k + std::clamp(sounding - k, -127, 127));
        return true;
    }
    int takeFrom(std::deque<int>& q)
    {
        const int key = std::clamp(q.front(), 0, 127);
        q.pop_front();
        return key;
    }
    int take(int c, int m, int k)
    {
        if (auto& q = queue(c, m, k); !q.empty())
            return takeFrom(q);
        for (int other = 1; other <= 16; ++other)
            if (auto& q = queue(c, other, k); !q.empty())
                return takeFrom(q);
        return k;
    }
    bool elsewhere(int c, int m, int k)
    {
        for (int other = 1; other <= 16; ++other)
            if (other != m && !queue(c, other, k).empty())
                return true;
        return false;
    }
    void clear(int c)
    {
        for (auto& [where, q] : pending)
            if (std::get<0>(where) == c)
                q.clear();
    }
};

// A long random life of notes on two channels, MIDI channels crossed and keys
// re-struck, with clears between: every answer the engine reads (the keys a
// note off releases, whether another MIDI channel still holds the key, the
// pending count) is the plain rules' answer.
TEST(TranspositionMemoryRules, AnswersAsThePlainRulesOverALongRandomLife)
{
    TranspositionMemory memory;
    PlainMemory plain;
    std::mt19937 random(61);
    const int channels[] = { 0, 3 };
    for (int step = 0; step < 200000; ++step)
    {
        const int c = channels[random() % 2];
        const int m = 1 + (int) (random() % 4);
        const int k = 60 + (int) (random() % 6);
        switch (random() % 10)
        {
            case 0:
            case 1:
            case 2:
            case 3:
            {
                const int sounding = std::clamp(k + (int) (random() % 25) - 12, 0, 127);
                ASSERT_EQ(memory.push(c, m, k, sounding), plain.push(c, m, k, sounding)) << "step " << step;
                break;
            }
            case 4:
            case 5: ASSERT_EQ(memory.take(c, m, k), plain.take(c, m, k)) << "step " << step; break;
            case 6:
            {
                const auto released = memory.takeAll(c, m, k);
                std::vector<int> expected;
                for (auto& q = plain.queue(c, m, k); !q.empty();)
                    expected.push_back(plain.takeFrom(q));
                if (expected.empty())
                    expected.push_back(plain.take(c, m, k));
                ASSERT_EQ(std::vector<int>(released.keys.begin(), released.keys.begin() + released.count), expected) << "step " << step;
                break;
            }
            case 7:
            case 8:
                ASSERT_EQ(memory.pendingElsewhere(c, m, k), plain.elsewhere(c, m, k)) << "step " << step;
                ASSERT_EQ(memory.pendingCount(c, m, k), (int) plain.queue(c, m, k).size()) << "step " << step;
                break;
            default:
                if (random() % 500 == 0)
                {
                    memory.clearChannel(c);
                    plain.clear(c);
                }
                break;
        }
    }
}
// Clearing one channel forgets every pending note of it, on every MIDI channel
// and key, and nothing of the channels beside it: each key of each MIDI
// channel holds two notes (one key up, then two up) before the clear.
TEST(TranspositionMemoryRules, ClearingAChannelForgetsAllOfItAndNothingElse)
{
    TranspositionMemory memory;
    const int cleared = 1;
    const int kept[] = { 0, 2, TranspositionMemory::kChannels - 1 };
    const int all[] = { 0, 1, 2, TranspositionMemory::kChannels - 1 };
    for (const int c : all)
        for (int m = 1; m <= 16; ++m)
            for (int k = 0; k < 128; ++k)
            {
                ASSERT_TRUE(memory.push(c, m, k, std::min(127, k + 1)));
                ASSERT_TRUE(memory.push(c, m, k, std::min(127, k + 2)));
            }
    memory.clearChannel(cleared);

    EXPECT_FALSE(memory.isInUse(cleared));
    for (int m = 1; m <= 16; ++m)
        for (int k = 0; k < 128; ++k)
        {
            EXPECT_EQ(memory.pendingCount(cleared, m, k), 0) << "MIDI channel " << m << " key " << k;
            EXPECT_FALSE(memory.pendingElsewhere(cleared, m, k)) << "MIDI channel " << m << " key " << k;
            for (const int c : kept)
                EXPECT_EQ(memory.pendingCount(c, m, k), 2) << "channel " << c << " MIDI channel " << m << " key " << k;
        }
    // A note off of the cleared channel releases its own key; the others still
    // release the notes they hold, oldest first.
    for (int m = 1; m <= 16; ++m)
        for (int k = 0; k < 128; ++k)
        {
            EXPECT_EQ(memory.take(cleared, m, k), k) << "MIDI channel " << m << " key " << k;
            for (const int c : kept)
            {
                const auto released = memory.takeAll(c, m, k);
                ASSERT_EQ(released.count, 2) << "channel " << c << " MIDI channel " << m << " key " << k;
                EXPECT_EQ(released.keys[0], std::min(127, k + 1));
                EXPECT_EQ(released.keys[1], std::min(127, k + 2));
            }
        }
    // The cleared channel takes notes again from empty.
    ASSERT_TRUE(memory.push(cleared, 16, 127, 120));
    EXPECT_TRUE(memory.isInUse(cleared));
    EXPECT_EQ(memory.pendingCount(cleared, 16, 127), 1);
    EXPECT_EQ(memory.take(cleared, 16, 127), 120);
}
} // namespace
