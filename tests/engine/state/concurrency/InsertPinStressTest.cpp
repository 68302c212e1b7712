// Swaps insert plug-ins on the message thread while an audio thread renders the
// engine (and pins the master insert for a parameter read, as a reader on the
// audio path may) and a controller thread pins and writes parameters, as the MIDI
// map's dispatch does. Runs under ThreadSanitizer too: a pinned instance must never
// be freed, and nothing the threads share may race.
#include "tests/engine/state/FakePluginFormat.h"
#include "tests/engine/state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using statetest::FakeInsert;
using statetest::FakePluginFormat;

TEST(InsertPinStress, SwapsWhileAudioAndAControllerThreadPinInstances)
{
    statetest::FakeHosting hosting;
    const int liveBefore = FakeInsert::live().load();
    {
        TimbresProcessor engine;
        hosting.link(engine);
        const int block = 128;
        engine.prepareToPlay(48000.0, block);

        std::atomic<bool> running { true };
        std::atomic<int> audioBlocks { 0 }, audioPins { 0 }, controllerPins { 0 }, controllerLoops { 0 };
        std::atomic<int> badReads { 0 };

        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            while (running.load())
            {
                {
                    const juce::ScopedLock lock(engine.getCallbackLock());
                    if (!engine.isSuspended())
                    {
                        buffer.clear();
                        engine.processBlock(buffer, midi);
                    }
                }
                // Wait-free pin, a read through the pinned instance, unpin.
                if (auto* p = engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(0))
                {
                    const float v = p->getParameters()[0]->getValue();
                    if (!(v >= 0.0f && v <= 1.0f))
                        badReads.fetch_add(1);
                    engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(0, p);
                    audioPins.fetch_add(1);
                }
                audioBlocks.fetch_add(1);
                std::this_thread::yield();
            }
        });

        std::thread controller([&] {
            int i = 0;
            while (running.load())
            {
                for (int slot : { 0, 2 })
                    if (auto* p = engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(slot))
                    {
                        p->getParameters()[0]->setValue((float) (i % 100) / 100.0f);
                        // Hold the pin a little, across a possible swap.
                        std::this_thread::yield();
                        engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(slot, p);
                        controllerPins.fetch_add(1);
                    }
                ++i;
                controllerLoops.fetch_add(1);
            }
        });

        // On a loaded machine the threads may not be scheduled before the swaps
        // are done: let both run before swapping, so the swaps race them.
        EXPECT_TRUE(statetest::pumpUntil([&] { return audioBlocks.load() > 0 && controllerLoops.load() > 0; }, 10000));

        int committed = 0, refused = 0;
        for (int i = 0; i < 200; ++i)
        {
            const int slot = (i % 3 == 0) ? 2 : 0;
            bool done = false;
            juce::String error;
            ASSERT_TRUE(engine.getHostedPluginSlots().loadInsertPluginAsync(slot, FakePluginFormat::describe("S" + juce::String(i % 5)), {},
                                                     [&](bool ok, const juce::String& e) {
                                                         done = true;
                                                         committed += ok ? 1 : 0;
                                                         refused += ok ? 0 : 1;
                                                         error = e;
                                                     },
                                                     false));
            ASSERT_TRUE(statetest::pumpUntil([&done] { return done; }, 10000)) << i;
            if (i % 25 == 24)
                engine.getHostedPluginSlots().clearInsertSlot(slot);
            if (i % 10 == 0)
                engine.getHostedPluginSlots().releaseRetiredPlugins();
        }
        // Slot 2 still holds an instance: the controller gets to pin it before it stops.
        EXPECT_TRUE(statetest::pumpUntil([&] { return controllerPins.load() > 0; }, 10000));
        running = false;
        audio.join();
        controller.join();

        // With at most two pins at a time, a slot always has a free entry.
        EXPECT_EQ(committed, 200);
        EXPECT_EQ(refused, 0);
        EXPECT_EQ(badReads.load(), 0);
        EXPECT_GT(audioBlocks.load(), 0);
        EXPECT_GT(controllerPins.load(), 0);
        EXPECT_TRUE(engine.getHostedPluginSlots().areHostedPluginsIdle());

        engine.getHostedPluginSlots().clearInsertSlot(0);
        engine.getHostedPluginSlots().clearInsertSlot(2);
        engine.getHostedPluginSlots().releaseRetiredPlugins();
        // Every replaced instance was freed once its pins were gone.
        EXPECT_EQ(FakeInsert::live().load(), liveBefore);
        engine.releaseResources();
    }
    EXPECT_EQ(FakeInsert::live().load(), liveBefore);
}
} // namespace
