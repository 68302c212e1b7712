#include "engine/detail/ProcessingLock.h"
#include "platform/PluginCallTrace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// Which plug-in call each thread is in, and the watchdog's right to give a
// stuck call up: such a call never returns into the program, and the locks
// its thread holds are waited on no longer.
using namespace tavrelplatform;

namespace
{
int pluginA = 0, pluginB = 0; // stand-ins for two plug-in instances

bool waitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 5000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}
} // namespace

TEST(PluginCallTrace, ScopesPublishTheInnermostCallAndRestoreTheOuter)
{
    auto* record = plugincalls::threadRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(plugincalls::threadRecord(), record); // one per thread
    EXPECT_FALSE(plugincalls::read(*record).inCall);
    {
        const PluginCallScope outer(nullptr, PluginCall::process);
        const auto o = plugincalls::read(*record);
        EXPECT_TRUE(o.inCall);
        EXPECT_EQ(o.instance, nullptr);
        EXPECT_EQ(o.call, PluginCall::process);
        {
            const PluginCallScope inner(&pluginA, PluginCall::stateRestore);
            const auto i = plugincalls::read(*record);
            EXPECT_TRUE(i.inCall);
            EXPECT_EQ(i.instance, &pluginA);
            EXPECT_EQ(i.call, PluginCall::stateRestore);
            EXPECT_NE(i.sequence, o.sequence);
        }
        const auto back = plugincalls::read(*record);
        EXPECT_TRUE(back.inCall);
        EXPECT_EQ(back.sequence, o.sequence);
        EXPECT_EQ(back.instance, nullptr);
        EXPECT_EQ(back.call, PluginCall::process);
    }
    EXPECT_FALSE(plugincalls::read(*record).inCall);
}

// A call that returned can no longer be given up, and a call given up is
// not the record's current one once another begins.
TEST(PluginCallTrace, OnlyACallUnderWayCanBeGivenUp)
{
    auto* record = plugincalls::threadRecord();
    std::uint64_t sequence = 0;
    {
        const PluginCallScope call(&pluginB, PluginCall::parameterChange);
        sequence = plugincalls::read(*record).sequence;
    }
    EXPECT_FALSE(plugincalls::abandon(*record, sequence));
    EXPECT_FALSE(plugincalls::wasAbandoned(*record, sequence));
    EXPECT_FALSE(plugincalls::isAbandonedInstance(&pluginB));
}

// The watchdog gives up a call stuck in a plug-in: when the plug-in comes
// back at last, nothing after the call runs (the thread stays parked); the
// instance is known as given up; a lock the parked thread holds is waited on
// only a moment, then the caller goes on without it.
TEST(PluginCallTrace, GivenUpCallNeverReturnsAndItsLockIsNoLongerWaitedOn)
{
    const int abandonedBefore = plugincalls::abandonedCalls();
    juce::CriticalSection processingLock;
    std::atomic<PluginCallRecord*> record { nullptr };
    std::atomic<bool> release { false }, pluginReturned { false }, afterCall { false };
    std::thread audio([&] {
        const juce::ScopedLock held(processingLock); // as the graph holds a node's lock
        record = plugincalls::threadRecord();
        {
            const PluginCallScope call(&pluginA, PluginCall::process);
            while (!release.load()) // the plug-in hangs...
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pluginReturned = true; // ...and comes back much later
        }
        afterCall = true;
    });
    audio.detach(); // it parks for good below
    ASSERT_TRUE(waitFor([&] { return record.load() != nullptr && plugincalls::read(*record).inCall; }));
    const auto stuck = plugincalls::read(*record);
    EXPECT_EQ(stuck.instance, &pluginA);

    // Before anything is given up in this process, the lock is waited on as ever.
    std::atomic<bool> waited { false };
    std::thread early([&] {
        const tavrel::engine::detail::ProcessingLock lock(processingLock);
        waited = true;
        EXPECT_FALSE(lock.isHeld());
    });
    if (abandonedBefore == 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_FALSE(waited.load());
    }

    ASSERT_TRUE(plugincalls::abandon(*record, stuck.sequence));
    EXPECT_FALSE(plugincalls::abandon(*record, stuck.sequence)); // once
    EXPECT_EQ(plugincalls::abandonedCalls(), abandonedBefore + 1);
    EXPECT_TRUE(plugincalls::isAbandonedInstance(&pluginA));
    EXPECT_FALSE(plugincalls::isAbandonedInstance(&pluginB));

    // The waiter goes on without the lock the parked thread keeps.
    early.join();
    EXPECT_TRUE(waited.load());
    const tavrel::engine::detail::ProcessingLock later(processingLock);
    EXPECT_FALSE(later.isHeld());

    release = true;
    ASSERT_TRUE(waitFor([&] { return pluginReturned.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(afterCall.load());
    EXPECT_TRUE(plugincalls::wasAbandoned(*record, stuck.sequence));
}

// A free lock is simply taken; records go back to the pool with their threads.
TEST(PluginCallTrace, FreeLockIsTakenAndRecordsReturnWithTheirThreads)
{
    juce::CriticalSection lock;
    {
        const tavrel::engine::detail::ProcessingLock held(lock);
        EXPECT_TRUE(held.isHeld());
    }
    EXPECT_TRUE(lock.tryEnter());
    lock.exit();

    plugincalls::threadRecord();
    const int before = plugincalls::claimedRecords();
    for (int i = 0; i < 600; ++i) // more threads than records: each gives its record back
        std::thread([] { const PluginCallScope call(&pluginB, PluginCall::process); }).join();
    EXPECT_EQ(plugincalls::claimedRecords(), before);
}

// Instances whose module was not found (an identifier that is no loaded
// file) are told apart by the instance alone: an address matches none of
// them, and a name longer than its field is cut at the field's size.
TEST(PluginCallTrace, IdentitiesWithoutAModuleAreFoundByTheirInstance)
{
    static int first = 0, second = 0, third = 0;
    pluginidentities::remember(&first, "Primeiro", "id-primeiro");
    pluginidentities::remember(&second, "Segundo", "id-segundo");
    const int entry = pluginidentities::entryForSignal(nullptr, &second);
    ASSERT_GE(entry, 0);
    EXPECT_STREQ(pluginidentities::nameForSignal(entry), "Segundo");
    EXPECT_STREQ(pluginidentities::idForSignal(entry), "id-segundo");
    EXPECT_EQ(pluginidentities::entryForSignal(nullptr, nullptr), -1);

    pluginidentities::remember(&third, juce::String::repeatedString("n", 300), "id-terceiro");
    const auto found = pluginidentities::find(&third);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, juce::String::repeatedString("n", 127));
    for (const void* p : { (const void*) &first, (const void*) &second, (const void*) &third })
        pluginidentities::forget(p);
    EXPECT_FALSE(pluginidentities::find(&second).has_value());
}
