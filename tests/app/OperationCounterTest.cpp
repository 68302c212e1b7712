/*
 * Exercises a gate that counts operations in flight and reports when the last one ends after
 * closing has begun. Operations enter and leave directly or through a scoped token, and closing
 * refuses new entries while those already granted finish. The drain callback can come from the
 * closing call or from a leave, so the tests count its calls through a probe. The first tests fix
 * the rules on one thread, and the last two repeat them under contention.
 */
#include "platform/OperationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct DrainProbe
{
    std::atomic<int> calls { 0 };
    // The callback is a plain function pointer, so the probe travels as the untyped owner given to
    // the counter. The count is atomic because the call arrives on whichever thread drains.
    static void onDrained(void* owner) { static_cast<DrainProbe*>(owner)->calls.fetch_add(1); }
};
} // namespace

TEST(OperationCounter, EnterLeaveAndRefusalAfterClosing)
{
    DrainProbe probe;
    OperationCounter counter(&probe, &DrainProbe::onDrained);
    ASSERT_TRUE(counter.tryEnter());
    ASSERT_TRUE(counter.tryEnter());
    EXPECT_EQ(counter.inFlight(), 2u);

    // True goes to the call that closes the gate; a repeat gets false. Two entries are still held,
    // so closing must not drain yet.
    EXPECT_TRUE(counter.beginClosing());
    EXPECT_FALSE(counter.beginClosing()); // already closing
    EXPECT_FALSE(counter.tryEnter());
    EXPECT_EQ(probe.calls.load(), 0);

    counter.leave();
    EXPECT_EQ(probe.calls.load(), 0);
    counter.leave(); // the last one drains
    EXPECT_EQ(probe.calls.load(), 1);
    EXPECT_EQ(counter.inFlight(), 0u);
    EXPECT_TRUE(counter.isDrainNotified());
}

TEST(OperationCounter, UnmatchedLeaveKeepsTheCountAtZero)
{
    DrainProbe probe;
    OperationCounter counter(&probe, &DrainProbe::onDrained);
    // A leave with nothing taken is ignored: the count must not go below zero, nor may the gate
    // appear closed.
    counter.leave();
    EXPECT_EQ(counter.inFlight(), 0u);
    EXPECT_FALSE(counter.isClosing());
    // Closing with nothing in flight drains from beginClosing itself.
    counter.beginClosing();
    EXPECT_EQ(probe.calls.load(), 1);
    counter.leave();
    EXPECT_EQ(counter.inFlight(), 0u);
    EXPECT_EQ(probe.calls.load(), 1);
}

TEST(OperationCounter, TokenGivesBackWhatItTook)
{
    // No callback is given here, so closing at zero below must also work without one.
    OperationCounter counter;
    {
        OperationToken token(&counter);
        EXPECT_TRUE(token.ok());
        EXPECT_EQ(counter.inFlight(), 1u);
    }
    EXPECT_EQ(counter.inFlight(), 0u);
    counter.beginClosing();
    // A refused token holds nothing, so the count stays at 0 and ok() is the caller's sign not to
    // start the operation.
    OperationToken refused(&counter);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(counter.inFlight(), 0u);
    OperationToken none(nullptr);
    EXPECT_FALSE(none.ok());
}

// Many threads take and give back tokens while the message thread closes the
// gate: no token may be lost or invented, the count must end at zero with the
// closing bit set, and the drain callback must fire exactly once.
TEST(OperationCounter, ConcurrentEnterLeaveWhileClosing)
{
    for (int round = 0; round < 20; ++round)
    {
        DrainProbe probe;
        OperationCounter counter(&probe, &DrainProbe::onDrained);
        constexpr int threads = 8;
        // Workers spin on this flag so that they begin together instead of one by one as their
        // threads start.
        std::atomic<bool> go { false };
        std::atomic<long> granted { 0 }, returned { 0 };
        std::atomic<bool> refusedAfterClose { false };
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                while (! go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 20000; ++i)
                {
                    // The gate must be read before trying to enter. Open and then granted is
                    // legal, and so is open and then refused; closed and then granted is an error,
                    // because the gate does not reopen during a round.
                    const bool closingBefore = counter.isClosing();
                    if (counter.tryEnter())
                    {
                        if (closingBefore)
                            refusedAfterClose = true; // a grant after the gate closed
                        granted.fetch_add(1);
                        // On every eighth pass the entry is held across a yield, which makes it
                        // likelier that closing finds operations in flight.
                        if ((i & 7) == 0)
                            std::this_thread::yield();
                        returned.fetch_add(1);
                        counter.leave();
                    }
                }
            });
        go = true;
        // The delay grows from 200 to 1150 microseconds over the 20 rounds, so closing lands at
        // different points of the workers' loops.
        std::this_thread::sleep_for(std::chrono::microseconds(200 + round * 50));
        EXPECT_TRUE(counter.beginClosing());
        // The workers use this round's locals by reference, so they must be joined before those go
        // out of scope and before the totals are checked.
        for (auto& w : workers)
            w.join();

        EXPECT_FALSE(refusedAfterClose.load());
        EXPECT_EQ(granted.load(), returned.load());
        EXPECT_EQ(counter.inFlight(), 0u);
        EXPECT_TRUE(counter.isClosing());
        EXPECT_EQ(probe.calls.load(), 1) << "round " << round;
        EXPECT_FALSE(counter.tryEnter());
    }
}

// Leaves racing each other with the gate already closed: whichever thread
// gives back the last token fires the callback, once.
TEST(OperationCounter, LastOfManyConcurrentLeavesDrainsOnce)
{
    for (int round = 0; round < 50; ++round)
    {
        DrainProbe probe;
        OperationCounter counter(&probe, &DrainProbe::onDrained);
        constexpr int tokens = 64;
        // All entries are taken before closing, since none would be granted afterwards.
        for (int i = 0; i < tokens; ++i)
            ASSERT_TRUE(counter.tryEnter());
        counter.beginClosing();
        std::atomic<bool> go { false };
        std::vector<std::thread> workers;
        for (int t = 0; t < 8; ++t)
            workers.emplace_back([&] {
                while (! go.load())
                    std::this_thread::yield();
                // Eight threads give back 64 / 8 = 8 entries each, exactly the number taken, so
                // one of these leaves must be the last.
                for (int i = 0; i < tokens / 8; ++i)
                    counter.leave();
            });
        go = true;
        for (auto& w : workers)
            w.join();
        EXPECT_EQ(counter.inFlight(), 0u);
        EXPECT_EQ(probe.calls.load(), 1);
    }
}
