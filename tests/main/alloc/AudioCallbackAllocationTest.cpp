#include "main/DeviceCallbackPath.h"
#include "main/GraphSlots.h"
#include "main/AudioHost.h"
#include "support/AllocationProbe.h"
#include "support/TestEnv.h"

#include "../FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>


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

