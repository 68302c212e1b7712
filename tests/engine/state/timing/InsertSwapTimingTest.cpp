#include "tests/engine/state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
// An audio thread runs the engine the way the host's player does (the processor's
// callback lock around each block, nothing while suspended) while the message
// thread swaps a real VST3 insert 100 times. Creation, preparation and freeing
// happen off the audio thread; the audio thread only ever waits for the short
// pointer exchange, so its longest block stays far below one block's duration.
TEST(InsertSwapTiming, LongestCallbackDuring100Swaps)
{
    const char* paths[] = { "/usr/lib/vst3/ZamCompX2.vst3", "/usr/lib/vst3/ZamVerb.vst3" };
    if (!juce::File(paths[0]).isDirectory() || !juce::File(paths[1]).isDirectory())
        GTEST_SKIP() << "zam-plugins is not installed";
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    std::vector<juce::PluginDescription> descriptions;
    for (auto* p : paths)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        known.scanAndAddFile(p, true, found, *formats.getFormat(0));
        ASSERT_FALSE(found.isEmpty());
        descriptions.push_back(*found[0]);
    }
    TimbresProcessor engine;
    engine.setPluginHostingContext(&known, &formats, &quarantine);
    const int block = 512;
    engine.prepareToPlay(48000.0, block);

    std::atomic<bool> running { true };
    std::atomic<double> longestMs { 0.0 };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        while (running.load())
        {
            const auto start = juce::Time::getHighResolutionTicks();
            {
                const juce::ScopedLock lock(engine.getCallbackLock());
                if (!engine.isSuspended())
                {
                    buffer.clear();
                    engine.processBlock(buffer, midi);
                }
            }
            const double ms = juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - start) * 1000.0;
            if (ms > longestMs.load())
                longestMs.store(ms);
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    int committed = 0;
    for (int i = 0; i < 100; ++i)
    {
        bool done = false;
        ASSERT_TRUE(engine.loadInsertPluginAsync(0, descriptions[(size_t) (i % 2)], {}, [&](bool ok, const juce::String&) {
            done = true;
            committed += ok ? 1 : 0;
        }, false));
        ASSERT_TRUE(statetest::pumpUntil([&done] { return done; }, 10000));
    }
    running = false;
    audio.join();
    engine.clearInsertSlot(0);
    engine.releaseResources();

    EXPECT_EQ(committed, 100);
    EXPECT_GT(blocks.load(), 100);
    const double blockMs = 1000.0 * block / 48000.0;
    std::cout << "longest callback during 100 swaps: " << longestMs.load() << " ms (block " << blockMs << " ms)\n";
    EXPECT_LT(longestMs.load(), blockMs);
}
} // namespace
