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
