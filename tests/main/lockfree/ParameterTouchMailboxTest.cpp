/*
 * Checks the queue that takes parameter touches from posting threads to one popping thread. Three
 * tests post and pop on a single thread, so capacity, numbering and drop count are exact. The last
 * races four posting threads against the test's own, where the split between delivered and dropped
 * varies and only the totals and each touch's contents can be checked.
 */
#include "main/ParameterTouchMailbox.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Distinct addresses stand for processors; the mailbox never dereferences them.
juce::AudioProcessor* fakeProcessor(int k)
{
    // Static, so the same k gives the same address in every call and thread; k must stay within 0
    // to 63.
    static char storage[64];
    return reinterpret_cast<juce::AudioProcessor*>(storage + k);
}
} // namespace

TEST(ParameterTouchMailbox, ThirtyThreeTouchesQueueThirtyTwoAndCountOneDrop)
{
    ParameterTouchMailbox box;
    int accepted = 0;
    for (int i = 0; i < 33; ++i)
        accepted += box.post(fakeProcessor(1), i, 7, nullptr, nullptr, false) ? 1 : 0;
    EXPECT_EQ(accepted, 32);
    EXPECT_EQ(box.getDroppedCount(), 1);

    ParameterTouchMailbox::Touch t;
    for (int i = 0; i < 32; ++i)
    {
        ASSERT_TRUE(box.pop(t));
        EXPECT_EQ(t.parameterIndex, i);
        EXPECT_EQ(t.sequence, (std::uint64_t) i + 1);
        EXPECT_EQ(t.learnGeneration, 7u);
    }
    EXPECT_FALSE(box.pop(t));
    // Cells are reusable after consumption.
    std::uint64_t seq = 0;
    EXPECT_TRUE(box.post(fakeProcessor(2), 5, 8, fakeProcessor(3), &seq, true));
    // The refused 33rd post used up no number: 32 were accepted, so this one gets 33.
    EXPECT_EQ(seq, 33u);
    ASSERT_TRUE(box.pop(t));
    EXPECT_TRUE(t.gesture);
    EXPECT_EQ(t.learnOwner, fakeProcessor(3));
}

TEST(ParameterTouchMailbox, RefusesNullProcessorAndNegativeIndexWithoutCounting)
{
    ParameterTouchMailbox box;
    EXPECT_FALSE(box.post(nullptr, 1, 0, nullptr, nullptr, false));
    EXPECT_FALSE(box.post(fakeProcessor(0), -1, 0, nullptr, nullptr, false));
    EXPECT_EQ(box.getDroppedCount(), 0);
}

TEST(ParameterTouchMailbox, DrainMarksEverythingConsumed)
{
    ParameterTouchMailbox box;
    for (int i = 0; i < 10; ++i)
        box.post(fakeProcessor(0), i, 0, nullptr, nullptr, false);
    EXPECT_EQ(box.drain(), 10);
    ParameterTouchMailbox::Touch t;
    EXPECT_FALSE(box.pop(t));
    EXPECT_TRUE(box.post(fakeProcessor(0), 1, 0, nullptr, nullptr, false));
}

// Several producer threads against one consumer on the message thread: every
// touch is either delivered exactly once, intact, or counted as dropped.
TEST(ParameterTouchMailbox, ManyProducersOneConsumerLoseNothingUncounted)
{
    constexpr int producers = 4, perProducer = 20000;
    ParameterTouchMailbox box;
    std::atomic<int> accepted { 0 };
    std::atomic<int> running { producers };
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            // The producer's number goes into three fields and the index's parity into gesture, so
            // a touch mixed from two posts shows at the consumer.
            for (int i = 0; i < perProducer; ++i)
                if (box.post(fakeProcessor(p), i, (std::uint64_t) p, fakeProcessor(p), nullptr, (i & 1) != 0))
                    accepted.fetch_add(1);
            running.fetch_sub(1);
        });

    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    std::vector<int> lastIndex(producers, -1);
    std::set<std::uint64_t> sequences;
    int received = 0;
    ParameterTouchMailbox::Touch t;
    for (;;)
    {
        // Read before emptying the queue: read afterwards, a last touch posted between the final
        // pop and the check would be left behind.
        const bool done = running.load() == 0;
        while (box.pop(t))
        {
            const int p = (int) t.learnGeneration;
            ASSERT_GE(p, 0);
            ASSERT_LT(p, producers);
            EXPECT_EQ(t.processor, fakeProcessor(p));
            EXPECT_EQ(t.learnOwner, fakeProcessor(p));
            EXPECT_EQ(t.gesture, (t.parameterIndex & 1) != 0);
            // Greater, not one more: dropped posts leave gaps, such as 4 followed by 7.
            EXPECT_GT(t.parameterIndex, lastIndex[(size_t) p]); // per-producer order kept
            lastIndex[(size_t) p] = t.parameterIndex;
            EXPECT_TRUE(sequences.insert(t.sequence).second);
            ++received;
        }
        if (done)
            break;
        std::this_thread::yield();
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(received, accepted.load());
    // Of 4 x 20000 = 80000 posts, all with valid arguments, each must be received or counted as
    // dropped.
    EXPECT_EQ((std::int64_t) received + box.getDroppedCount(), (std::int64_t) producers * perProducer);
    EXPECT_GT(received, 0);
}
