// The engine's threads meeting: an audio thread processing while the message
// thread changes channels, inserts and panel MIDI; teardown with loads in flight;
// render workers whose jobs throw.
#include "support/MessagePump.h"
#include "engine/EngineAudioThread.h"
#include "engine/TimbresProcessor.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
void pumpFor(int ms) { tavreltest::pumpFor(ms); }

using enginetest::AudioThread;
} // namespace

// There are no value checks: the test passes if the calls and the audio thread finish without a
// crash or a hang. It also gives a race detector both sides of the shared state to watch.
TEST(EngineConcurrency, MessageThreadChangesWhileProcessing)
{
    auto engine = std::make_unique<TimbresProcessor>();
    for (int c = 0; c < 4; ++c)
        engine->channelSources().setHoldsSound(c, true);
    engine->prepareToPlay(48000.0, 128);
    {
        // The inner scope ends the audio thread's object before releaseResources and the engine's
        // destruction, so no block runs on an engine that is being taken down.
        AudioThread audio(*engine);
        // The remainders stagger the calls. Thirty rounds touch each of the 14 channels at least
        // twice, panic six times and clear a channel five times, in changing combinations.
        for (int round = 0; round < 30; ++round)
        {
            engine->handleNordPanelMidi(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
            engine->channelLifecycle().setChannelMidiInput(round % 14, round % 2 ? "Teclado" : "");
            engine->getChannelRouting().setKeyRange(round % 14, 10, 100);
            engine->getMidiPrePass().requestAllChannelsReset();
            if (round % 5 == 0)
                engine->channelLifecycle().panic();
            if (round % 7 == 0)
                engine->channelLifecycle().clearChannel(round % 14);
            if (round % 9 == 0)
                engine->channelLifecycle().resetChannelToDefaults(round % 14);
            engine->keyboardResponse().setKeyboardResponse(round % 6);
            engine->channelLifecycle().applyPendingPluginResets();
            pumpFor(2);
        }
        // The changes may be done before the audio thread has got far, so the test waits for 50
        // blocks before it lets go.
        while (audio.blocks.load() < 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine->releaseResources();
    engine.reset();
    // Messages the engine queued while alive are delivered now that it is gone; they must cope
    // with that.
    pumpFor(10);
}

// A plug-in load or clear marks or unmarks a channel as an organ on the message
// thread while every block reads the mark to choose the channel's rotary.
TEST(EngineConcurrency, OrganMarkChangesWhileProcessing)
{
    auto engine = std::make_unique<TimbresProcessor>();
    for (int c = 0; c < 4; ++c)
        engine->channelSources().setHoldsSound(c, true);
    engine->prepareToPlay(48000.0, 128);
    {
        AudioThread audio(*engine);
        for (int round = 0; round < 200; ++round)
        {
            const int channel = round % 4;
            if (round % 2 == 0)
                engine->channelSources().adoptInstrumentSource(channel, true);
            else
                engine->channelSources().dropInstrumentSourceFlags(channel);
            // The short pause spreads the 200 changes over at least 20 ms, so they don't all fall
            // between two blocks.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        while (audio.blocks.load() < 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine->releaseResources();
    engine.reset();
    pumpFor(10);
}

TEST(EngineConcurrency, TeardownWithLoadsInFlight)
{
    for (int round = 0; round < 3; ++round)
    {
        // Declared before the engine because the scanner counts into it by reference, and the
        // scanner can still be running while the engine is destroyed.
        std::atomic<int> started { 0 };
        auto engine = std::make_unique<TimbresProcessor>();
        engine->soundList().setScannerForTesting([&](const std::atomic<bool>& cancelled, bool) {
            ++started;
            for (int i = 0; i < 500 && !cancelled.load(); ++i)
                juce::Thread::sleep(1);
            return true;
        });
        for (int i = 0; i < 4; ++i)
            engine->soundList().requestSoundListRescan(i % 2 == 0);
        engine->prepareToPlay(44100.0, 256);
        {
            AudioThread audio(*engine);
            // Without this wait the engine could be destroyed before any scan had begun, and
            // nothing would be in flight.
            while (started.load() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        engine.reset();
        pumpFor(10);
    }
}

TEST(EngineConcurrency, ThrowingRenderJobsFromAnAudioThread)
{
    TavrelDAWVoiceRenderWorker worker;
    ASSERT_TRUE(worker.start());
    struct Thrower : RenderJob
    {
        std::atomic<int> runs { 0 };
        void run() override
        {
            // The counter goes up before the test, so runs 2, 4 and so on up to 200 throw: 100 of
            // the 200.
            if (++runs % 2 == 0)
                throw std::runtime_error("voice");
        }
    } job;
    std::thread audio([&] {
        for (int i = 0; i < 200; ++i)
        {
            // A refused submit is tried again, so all 200 runs take place.
            while (!worker.submit(&job))
                std::this_thread::yield();
            // The same job object is used each time, so the worker must be done with it before the
            // next submit. The wait must also end after a run that threw.
            ASSERT_TRUE(worker.waitUntilIdle(2.0));
        }
    });
    audio.join();
    EXPECT_EQ(job.runs.load(), 200);
    // Together the two counts show that an exception is caught and counted, and that the worker
    // goes on to take the next job.
    EXPECT_EQ(worker.failedJobs(), 100u);
    worker.stop();
}
