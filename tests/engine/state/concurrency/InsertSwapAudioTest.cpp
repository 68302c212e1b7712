// While an insert is swapped, the audio thread keeps rendering the engine: the
// plug-in is created, prepared, given its state, released and freed with the
// audio thread free to run, which is held off (processing lock or suspension)
// only for the exchange of the instance pointers.
//
// Proved without a clock: every slow step of the plug-in below waits until the
// audio thread has rendered two more engine blocks. Had the engine run a step
// while holding the audio thread off, those blocks could not come and the wait
// would end on its limit instead. (How long callbacks take during swaps of real
// plug-ins is measured by bench_engine_state.)
#include "tests/engine/state/FakePluginFormat.h"
#include "tests/engine/state/StateTestSupport.h"
#include "support/EngineHostStub.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
using statetest::FakeInsert;
using statetest::FakePluginFormat;

// Counts the engine blocks the audio thread renders and lets a plug-in step
// wait for them.
struct AudioWatch
{
    enum Step { created, prepared, stateSet, released, destroyed, numSteps };

    std::atomic<bool> watching { false };
    std::atomic<bool> failed { false };
    std::atomic<int> rendered { 0 };
    std::array<std::atomic<int>, numSteps> seenRendering {};
    std::array<std::atomic<int>, numSteps> heldOff {};

    // Any thread; returns at once while no audio thread is watched, and once
    // one step was found held off (the test has failed; the rest need not wait).
    void step(Step s)
    {
        if (!watching.load() || failed.load())
            return;
        const int target = rendered.load() + 2;
        // Generous: a step the audio thread is not held off from ends in a
        // few blocks even under a sanitizer on a busy machine.
        const auto limit = juce::Time::getMillisecondCounter() + 10000;
        while (rendered.load() < target)
        {
            if (juce::Time::getMillisecondCounter() > limit)
            {
                heldOff[(size_t) s].fetch_add(1);
                failed = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        seenRendering[(size_t) s].fetch_add(1);
    }
};

AudioWatch watch;

class WatchedInsert : public FakeInsert
{
public:
    explicit WatchedInsert(const juce::PluginDescription& d) : FakeInsert(d) { watch.step(AudioWatch::created); }
    ~WatchedInsert() override { watch.step(AudioWatch::destroyed); }
    void prepareToPlay(double rate, int block) override
    {
        watch.step(AudioWatch::prepared);
        FakeInsert::prepareToPlay(rate, block);
    }
    void releaseResources() override
    {
        watch.step(AudioWatch::released);
        FakeInsert::releaseResources();
    }
    void setStateInformation(const void*, int) override { watch.step(AudioWatch::stateSet); }
};

class WatchedFormat : public tavreltest::InMemoryPluginFormat
{
public:
    WatchedFormat() : tavreltest::InMemoryPluginFormat("TavrelFake") {}

private:
    void createPluginInstance(const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        callback(std::make_unique<WatchedInsert>(d), {});
    }
};

TEST(InsertSwapAudio, EverySlowStepOfASwapRunsWhileTheAudioThreadRenders)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new WatchedFormat());
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    const int liveBefore = FakeInsert::live().load();
    {
        TimbresProcessor engine;
        tavreltest::setPluginHostingContext(engine, &known, &formats, &quarantine);
        const int block = 128;
        engine.prepareToPlay(48000.0, block);

        // The framework's player: the processing lock around each block,
        // nothing rendered while processing is suspended.
        std::atomic<bool> running { true };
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
                        watch.rendered.fetch_add(1);
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        watch.watching = true;

        const juce::MemoryBlock savedState("state", 5);
        int committed = 0;
        for (int i = 0; i < 12; ++i)
        {
            bool done = false;
            ASSERT_TRUE(engine.getHostedPluginSlots().loadInsertPluginAsync(0, FakePluginFormat::describe("W" + juce::String(i % 2)), savedState,
                                                     [&](bool ok, const juce::String&) {
                                                         done = true;
                                                         committed += ok ? 1 : 0;
                                                     },
                                                     false));
            ASSERT_TRUE(statetest::pumpUntil([&done] { return done; }, 60000)) << i;
            engine.getHostedPluginSlots().releaseRetiredPlugins();
        }
        // The last instance is in the slot and renders.
        auto* current = dynamic_cast<FakeInsert*>(engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(0));
        ASSERT_NE(current, nullptr);
        const int blocksBefore = current->blocks.load();
        engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(0, current);
        const int renderedBefore = watch.rendered.load();
        ASSERT_TRUE(statetest::pumpUntil([&] { return watch.rendered.load() > renderedBefore + 2; }, 10000));
        EXPECT_GT(current->blocks.load(), blocksBefore);

        watch.watching = false;
        running = false;
        audio.join();
        engine.getHostedPluginSlots().clearInsertSlot(0);
        engine.getHostedPluginSlots().releaseRetiredPlugins();
        engine.releaseResources();
        EXPECT_EQ(committed, 12);
    }
    EXPECT_EQ(FakeInsert::live().load(), liveBefore);

    const char* names[] = { "creation", "prepareToPlay", "setStateInformation", "releaseResources", "deletion" };
    for (size_t s = 0; s < AudioWatch::numSteps; ++s)
    {
        EXPECT_EQ(watch.heldOff[s].load(), 0) << names[s] << " ran while the audio thread was held off";
        EXPECT_GT(watch.seenRendering[s].load(), 0) << names[s] << " never happened during the swaps";
    }
}
} // namespace
