// The 1000 ms housekeeping tick while the audio thread holds its locks: the
// graph's callback lock and the engine's callback lock (held for the whole of
// a block), with a plug-in reset pending that needs the engine's lock. The
// tick must come back without waiting for either; a watchdog
// lets go of the locks after 20 s so a blocking tick fails instead of hanging.
#include "LogCapture.h"
#include "engine/TimbresProcessor.h"
#include "main/AudioHost.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(HousekeepingLocks, TickNeverWaitsForALockTheAudioThreadHolds)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settings("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    AudioHost host(false, nullptr);
    host.stopTimer(); // ticks are driven by hand
    auto* engine = engineaccess::asEngine(host.getGraphSlots()[0].processor.load());
    ASSERT_NE(engine, nullptr);

    // A plug-in reset the audio thread asked for (a non-finite block) waits
    // for the tick; applying it needs the engine's callback lock.
    engine->getHostedPluginSlots().instrumentResetRequests()[0].store(true);

    std::atomic<bool> held { false }, release { false }, watchdogFired { false }, done { false };
    std::thread audio([&] {
        // As the audio thread does inside a block.
        const juce::ScopedLock graphBlock(host.getGraph().getCallbackLock());
        const juce::ScopedLock engineBlock(engine->getCallbackLock());
        held = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::thread watchdog([&] {
        for (int i = 0; i < 2000 && !done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done.load())
        {
            watchdogFired = true;
            release = true;
        }
    });
    while (!held.load())
        std::this_thread::yield();

    maintest::LogCapture log;
    for (int tick = 0; tick < 12; ++tick) // past the 10 s diagnostics line
        host.timerCallback();
    done = true;
    release = true;
    audio.join();
    watchdog.join();
    EXPECT_FALSE(watchdogFired.load()) << "the tick waited for a lock the audio thread held";
    EXPECT_TRUE(log.containsPrefix("DIAG: timbre_processors=1")) << log.all();
    // Left for a tick when the lock is free.
    EXPECT_TRUE(engine->getHostedPluginSlots().instrumentResetRequests()[0].load());
    host.timerCallback();
    EXPECT_FALSE(engine->getHostedPluginSlots().instrumentResetRequests()[0].load());
}
