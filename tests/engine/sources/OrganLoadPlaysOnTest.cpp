// Putting an organ on one channel, or saving the engine, never holds the other
// channels off: an organ is prepared (its engines built, far longer than an
// audio block) while the audio thread renders on, and a save reads the organs
// as they play.
//
// Proved without a clock. The load: a watcher takes the callback lock (as the
// device callback does for a block) whenever a fresh organ layer is busy being
// set up, and holds it until that piece of the set-up ends; had the set-up run
// with processing held off, the watcher could never take the lock then. The
// save: the test holds the callback lock as the graph does while the engine
// processes, and the save must still come back.
#include "engine/TimbresProcessor.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace organloadplayson
{
struct OrganLoadPlaysOn : ::testing::Test
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 128;
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", data.file().getChildFile("settings").getFullPathName() };
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();

    void SetUp() override
    {
        engine->prepareToPlay(rate, block);
        // The playing channel: an organ holding a chord.
        ASSERT_TRUE(engine->loadOrganIntoChannel(0, 0, nullptr, true));
    }
    void TearDown() override
    {
        engine->releaseResources();
        engine.reset();
    }

    static void chord(juce::MidiBuffer& midi)
    {
        for (int key : { 60, 64, 67 })
            midi.addEvent(juce::MidiMessage::noteOn(1, key, (juce::uint8) 100), 0);
    }
};
} // namespace organloadplayson

using organloadplayson::OrganLoadPlaysOn;

TEST_F(OrganLoadPlaysOn, TheAudioThreadIsFreeWhileAnotherChannelsOrganIsSetUp)
{
    // Fresh layers, made before the watcher runs, so the loads below prepare
    // them whole and the watcher can look at them.
    constexpr int first = 6, count = 8;
    std::array<TavrelOrganLayer*, count> layers {};
    for (int i = 0; i < count; ++i)
    {
        layers[(size_t) i] = engine->getOrCreateOrganLayer(first + i);
        ASSERT_NE(layers[(size_t) i], nullptr);
    }

    // Whenever a layer is busy being set up, the watcher takes the callback
    // lock as the device callback would for a block, and keeps it until that
    // piece of the set-up has ended: the set-up must go on meanwhile.
    std::atomic<bool> stop { false };
    std::atomic<int> setUpWithLockHeld { 0 }, heldOffForGood { 0 };
    std::thread watcher([&] {
        while (!stop.load())
            for (auto* layer : layers)
                if (layer->isBusy() && engine->getCallbackLock().tryEnter())
                {
                    // Counted by what ended the wait: the layer may start its
                    // next piece of set-up the moment this one ends, so asking
                    // it again afterwards would count a piece that did end.
                    const auto limit = juce::Time::getMillisecondCounter() + 20000; // only ends a failing run
                    bool ended = false;
                    while (!ended && juce::Time::getMillisecondCounter() < limit)
                    {
                        ended = !layer->isBusy();
                        if (!ended)
                            std::this_thread::yield();
                    }
                    (ended ? setUpWithLockHeld : heldOffForGood).fetch_add(1);
                    engine->getCallbackLock().exit();
                }
    });
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(engine->loadOrganIntoChannel(first + i, i % 4, nullptr, true));
    stop.store(true);
    watcher.join();

    EXPECT_GT(setUpWithLockHeld.load(), 0) << "the organs were set up with processing held off";
    EXPECT_EQ(heldOffForGood.load(), 0);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_TRUE(engine->isChannelOrgan(first + i));
        EXPECT_FALSE(layers[(size_t) i]->isSuspended());
    }

    // The organs and the playing channel sound on afterwards.
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    chord(midi);
    for (int b = 0; b < 20; ++b)
    {
        engine->processBlock(buffer, midi);
        midi.clear();
    }
    EXPECT_GT(buffer.getMagnitude(0, 0, block), 0.0f);
}

TEST_F(OrganLoadPlaysOn, ASaveReadsTheOrgansWhileTheyPlay)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    chord(midi);
    for (int b = 0; b < 20; ++b)
    {
        engine->processBlock(buffer, midi);
        midi.clear();
    }
    ASSERT_GT(buffer.getMagnitude(0, 0, block), 0.0f);

    std::future<juce::MemoryBlock> saved;
    {
        // As the graph holds it while the engine renders a block.
        const juce::ScopedLock processing(engine->getCallbackLock());
        saved = std::async(std::launch::async, [&] {
            juce::MemoryBlock state;
            engine->getStateInformation(state);
            return state;
        });
        // Generous: a save that does not wait for the lock ends in moments.
        EXPECT_EQ(saved.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the save waited for the audio thread";
    }
    const auto state = saved.get();
    EXPECT_GT(state.getSize(), 0u);
    EXPECT_FALSE(engine->isSuspended());
    EXPECT_FALSE(engine->getChannel(0)->organ->isSuspended());

    // The organ still sounds after the save.
    engine->processBlock(buffer, midi);
    EXPECT_GT(buffer.getMagnitude(0, 0, block), 0.0f);
}
