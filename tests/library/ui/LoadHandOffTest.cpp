// Library timbre loads finish on the library pool and are applied on the message
// thread only while the engine that asked still exists: a result delivered after the
// engine was deleted still counts itself delivered, lowering the count of loads in
// flight exactly once, and does nothing else.
#include "PickerRig.h"
#include "engine/sources/LibraryTimbreLoader.h"

TEST(LoadHandOff, ResultAfterTheEngineIsGoneLowersThePendingCountOnce)
{
    if (!librarytest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    librarytest::Sandbox box;
    const auto wav = box.live.getChildFile("Pads/Air/Air-A3-V127-1.wav");
    ASSERT_TRUE(librarytest::soxTone(wav, 440.0, 3.0));
    std::shared_ptr<std::atomic<int>> pending;
    librarytest::LogLines log;
    {
        TimbresProcessor engine;
        // The count the engine shares with its loader, read through the loader's interface.
        pending = static_cast<LibraryTimbreLoaderEngine&>(engine).getLibraryLoadsInFlight();
        const TimbreEntry air { "Air", { wav.getFullPathName() }, "PADS", "Tavrel Live", "Tavrel Live" };
        engine.getTimbreLoader().startTimbreLoadWorker(2, air, true);
        EXPECT_EQ(pending->load(), 1);
        // The job posts its result and then logs; the message thread does not run
        // meanwhile, so the result waits in the queue while the engine goes.
        for (int i = 0; i < 1000 && log.count("BIBLIOTECA: timbre Air pronto") == 0; ++i)
            juce::Thread::sleep(10);
        ASSERT_EQ(log.count("BIBLIOTECA: timbre Air pronto"), 1);
    }
    EXPECT_EQ(pending->load(), 1);
    tavreltest::pumpFor(200);
    EXPECT_EQ(pending->load(), 0);
}
