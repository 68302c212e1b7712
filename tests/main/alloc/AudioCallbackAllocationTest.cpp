#include "main/DeviceCallbackPath.h"
#include "main/GraphSlots.h"
#include "main/AudioHost.h"
#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "support/AllocationProbe.h"
#include "support/TestEnv.h"

#include "../FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>


namespace
{
struct ChannelBuffers
{
    ChannelBuffers(int channels, int frames) : data((size_t) channels, std::vector<float>((size_t) frames, 0.0f))
    {
        for (auto& d : data)
        {
            out.push_back(d.data());
            in.push_back(d.data());
        }
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> out;
    std::vector<const float*> in;
};
} // namespace

// The whole device callback of the audio host (graph with the engine in
// slot 0, master, Brevox, pads, then stems, test tone, limiter bank and tap)
// allocates nothing after its first block.
TEST(AudioCallbackAllocation, NoHeapAllocationOverTenThousandCallbacks)
{
    tavreltest::TempDir dir;
    ::setenv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
    ::setenv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
    for (const int block : { 64, 128 })
    {
        auto mc = std::make_unique<AudioHost>(true, nullptr);
        mc->getDeviceManager().closeAudioDevice(); // drive the callback by hand
        ASSERT_NE(mc->getGraphSlots()[0].nodeId, juce::AudioProcessorGraph::NodeID());

        maintest::FakeAudioDevice device(48000.0, block, 2, 2);
        mc->audioDeviceAboutToStart(&device);
        mc->rebuildGraphConnections(); // the device's channels are known now
        mc->requestTestTone(1);
        ChannelBuffers io(2, block);
        const juce::AudioIODeviceCallbackContext context {};
        mc->audioDeviceIOCallbackWithContext(io.in.data(), 2, io.out.data(), 2, block, context); // first block

        long allocations = 0;
        {
            tavreltest::AllocationProbe probe;
            for (int i = 0; i < 10000; ++i)
                mc->audioDeviceIOCallbackWithContext(io.in.data(), 2, io.out.data(), 2, block, context);
            allocations = probe.count();
        }
        EXPECT_EQ(allocations, 0) << "block " << block;
        EXPECT_GT(mc->getDeviceCallbackPath().lastCallbackMs.load(), 0.0);

        mc->audioDeviceStopped();
        mc.reset();
    }
}

namespace
{
// Stamped now, as the MIDI input stamps what it receives.
juce::MidiMessage now(juce::MidiMessage m)
{
    m.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    return m;
}
} // namespace

// The player's MIDI through the whole callback: chords, the pedal and bursts
// of 1,500 messages in a block, three to a wiring of the graph, and the graph
// wired again (its buffers fresh) with the host's timer running, as after a
// sound change. Nothing on the audio thread allocates for them.
TEST(AudioCallbackAllocation, NoHeapAllocationForThePlayersMidiAndItsBursts)
{
    tavreltest::TempDir dir;
    ::setenv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
    ::setenv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
    constexpr int block = 128;
    auto mc = std::make_unique<AudioHost>(true, nullptr);
    mc->getDeviceManager().closeAudioDevice(); // drive the callback by hand
    maintest::FakeAudioDevice device(48000.0, block, 2, 2);
    mc->audioDeviceAboutToStart(&device);
    mc->rebuildGraphConnections();
    ChannelBuffers io(2, block);
    const juce::AudioIODeviceCallbackContext context {};
    auto callback = [&] { mc->audioDeviceIOCallbackWithContext(io.in.data(), 2, io.out.data(), 2, block, context); };
    callback();

    auto& queue = mc->getPlayerMidiCollector();
    long allocations = 0;
    {
        tavreltest::AllocationProbe probe;
        for (int i = 0; i < 4000; ++i)
        {
            {
                // The MIDI input's thread and the message thread, not the audio thread.
                tavreltest::SetAsideAllocations elsewhere;
                if (i % 40 == 0)
                    for (const int key : { 60, 64, 67 })
                        queue.addMessageToQueue(now(juce::MidiMessage::noteOn(1, key, (juce::uint8) 100)));
                if (i % 40 == 5)
                    queue.addMessageToQueue(now(juce::MidiMessage::controllerEvent(1, 64, 127)));
                if (i % 40 == 20)
                    for (const int key : { 60, 64, 67 })
                        queue.addMessageToQueue(now(juce::MidiMessage::noteOff(1, key)));
                if (i % 40 == 30)
                    queue.addMessageToQueue(now(juce::MidiMessage::controllerEvent(1, 64, 0)));
                if (i % 1000 == 501 || i % 1000 == 701 || i % 1000 == 901)
                    for (int m = 0; m < 1500; ++m)
                        queue.addMessageToQueue(now(m % 2 == 0 ? juce::MidiMessage::noteOn(1, 36 + m % 61, (juce::uint8) 80)
                                                               : juce::MidiMessage::noteOff(1, 36 + (m * 5) % 61)));
            }
            if (i % 1000 == 500 && i > 500)
            {
                // A sound change wires the graph again and the timer ticks:
                // the message thread's. The framework's graph sizes its output
                // buffer again in the first block of a new wiring (an
                // allocation of its own, without MIDI); the burst comes after.
                tavreltest::SetAsideAllocations elsewhere;
                mc->rebuildGraphConnections();
                if (i > 1500)
                    mc->timerCallback();
                callback();
                continue;
            }
            callback();
        }
        allocations = probe.count();
    }
    EXPECT_EQ(allocations, 0);
    juce::MidiBuffer left;
    EXPECT_EQ(queue.removeNextBlockOfMessages(left, block), 0u); // every message was taken

    mc->audioDeviceStopped();
    mc.reset();
}


namespace
{
// Minor page faults this thread has taken so far.
long pageFaultsOfThisThread()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A host playing four organs layered on MIDI channel 1, its callback driven by hand.
struct LayeredOrgans
{
    static constexpr int block = 128;
    std::unique_ptr<AudioHost> host = std::make_unique<AudioHost>(true, nullptr);
    maintest::FakeAudioDevice device { 48000.0, block, 2, 2 };
    ChannelBuffers io { 2, block };

    LayeredOrgans()
    {
        host->getDeviceManager().closeAudioDevice();
        host->audioDeviceAboutToStart(&device);
        host->rebuildGraphConnections();
        auto* engine = dynamic_cast<TimbresProcessor*>(host->getGraphSlots()[0].processor.load());
        loaded = engine != nullptr;
        for (int c = 0; loaded && c < 4; ++c)
        {
            loaded = engine->loadOrganIntoChannel(c, c, nullptr, true);
            tavrel::engine::setParameterValue(engine->channelParameters(c).on, 1.0f);
            engine->getChannelRouting().setMidiChannel(c, 1);
        }
    }
    ~LayeredOrgans()
    {
        host->audioDeviceStopped();
        host.reset();
    }
    void callback()
    {
        const juce::AudioIODeviceCallbackContext context {};
        host->audioDeviceIOCallbackWithContext(io.in.data(), 2, io.out.data(), 2, block, context);
    }
    // Two seconds of chords, then a block with 1,500 messages of random keys:
    // what the player's first burst of a session finds. Gives the page faults
    // the audio thread took in that block.
    long chordsThenBurst()
    {
        auto& queue = host->getPlayerMidiCollector();
        for (int i = 0; i < 750; ++i)
        {
            for (const int key : { 48 + i / 40 % 24, 55 + i / 40 % 24 })
                if (i % 40 == 0 || i % 40 == 20)
                    queue.addMessageToQueue(now(i % 40 == 0 ? juce::MidiMessage::noteOn(1, key, (juce::uint8) 90)
                                                            : juce::MidiMessage::noteOff(1, key)));
            callback();
        }
        juce::Random random(7);
        for (int m = 0; m < 1500; ++m)
        {
            const int key = 36 + random.nextInt(61);
            queue.addMessageToQueue(now(m % 2 == 0 ? juce::MidiMessage::noteOn(1, key, (juce::uint8) 100) : juce::MidiMessage::noteOff(1, key)));
        }
        const long before = pageFaultsOfThisThread();
        callback();
        return pageFaultsOfThisThread() - before;
    }
    bool loaded = false;
};
} // namespace

// The storage a block's MIDI is written to is reserved ahead, and its pages
// are there before the first burst reaches it: the first burst of a session
// takes no page fault on the audio thread. The first host plays the burst
// once so that the code and stack it runs are mapped; the second, its
// buffers all its own, is the one counted.
TEST(AudioCallbackPages, TheFirstBurstOfASessionTakesNoPageFault)
{
    tavreltest::TempDir dir;
    ::setenv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
    ::setenv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
    LayeredOrgans first, counted;
    ASSERT_TRUE(first.loaded && counted.loaded);
    first.chordsThenBurst();
    EXPECT_EQ(counted.chordsThenBurst(), 0);
}
