#include "nord/engine/effects/NordFxSlot.h"
#include "nord/engine/effects/NordParameterMailbox.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace
{
// A parameter set about the size of a layer's effect settings in which every
// field carries the number of the publish that wrote it: a torn or overwritten
// read shows as two different numbers.
struct StampedSet
{
    std::array<std::uint32_t, 64> fields {};
};

TEST(ParameterMailbox, ReaderSeesNothingNewUntilPublishedAndThenOnlyTheLatest)
{
    NordParameterMailbox<StampedSet> box;
    EXPECT_FALSE(box.take());
    EXPECT_EQ(box.current().fields[0], 0u);
    for (std::uint32_t g = 1; g <= 5; ++g)
    {
        StampedSet s;
        s.fields.fill(g);
        box.publish(s);
    }
    EXPECT_EQ(box.getPublishCount(), 5u);
    EXPECT_TRUE(box.take());
    EXPECT_EQ(box.current().fields[63], 5u);
    EXPECT_FALSE(box.take());

    // The set the reader holds stays as it is while the writer publishes on.
    for (std::uint32_t g = 6; g <= 20; ++g)
    {
        box.writeSlot().fields.fill(g);
        box.publish();
        EXPECT_EQ(box.current().fields[0], 5u);
        EXPECT_EQ(box.current().fields[63], 5u);
    }
    EXPECT_TRUE(box.take());
    EXPECT_EQ(box.current().fields[31], 20u);
}

TEST(ParameterMailbox, FxSlotsStartCleared)
{
    NordFxSlotMailbox box;
    EXPECT_EQ(box.current().valid, 0);
    EXPECT_EQ(box.current().tempo, 120);
    EXPECT_EQ(box.current().applyEq, 1);
    NordFxSlot slot;
    slot.tempo = 97;
    slot.valid = 1;
    box.publish(slot);
    ASSERT_TRUE(box.take());
    EXPECT_EQ(box.current().tempo, 97);
    EXPECT_EQ(box.current().valid, 1);
}

// The message thread drags a knob (a publish per mouse move, as fast as it
// can) while the audio thread plays blocks, each taking the latest set and
// then re-reading it for every controller of a CC stream (a morph re-apply):
// every read must see one whole set, never older than the last one taken.
// Under ThreadSanitizer a writer touching a slot the reader holds is reported.
TEST(ParameterMailbox, KnobDragAndControllerStreamNeverSeeATornOrOverwrittenSet)
{
    NordParameterMailbox<StampedSet> box;
    constexpr std::uint32_t kDragSteps = 20000;
    std::atomic<bool> writerDone { false };
    std::atomic<std::uint32_t> failures { 0 };

    std::thread audio([&] {
        std::uint32_t lastSeen = 0, blocks = 0;
        while (!writerDone.load(std::memory_order_acquire) || blocks < 100)
        {
            box.take();
            const StampedSet& set = box.current();
            const std::uint32_t stamp = set.fields[0];
            if (stamp < lastSeen)
                failures.fetch_add(1);
            lastSeen = stamp;
            for (int cc = 0; cc < 16; ++cc) // the controller stream re-reads the set
            {
                for (std::uint32_t f : set.fields)
                    if (f != stamp)
                        failures.fetch_add(1);
                std::this_thread::yield();
            }
            ++blocks;
        }
    });

    for (std::uint32_t g = 1; g <= kDragSteps; ++g)
    {
        box.writeSlot().fields.fill(g);
        box.publish();
    }
    writerDone.store(true, std::memory_order_release);
    audio.join();

    EXPECT_EQ(failures.load(), 0u);
    box.take();
    EXPECT_EQ(box.current().fields[0], kDragSteps); // the last set arrives
}
} // namespace
