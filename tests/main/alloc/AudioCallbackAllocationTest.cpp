#include "main/DeviceCallbackPath.h"
#include "main/GraphSlots.h"
#include "main/MainComponent.h"
#include "support/TestEnv.h"

#include "../FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// Counts heap allocations made on a thread while its counting flag is set.
namespace
{
thread_local bool countingHere = false;
std::atomic<long> allocationsCounted { 0 };

void* countedAlloc(std::size_t n)
{
    if (countingHere)
        allocationsCounted.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t n) { return countedAlloc(n); }
void* operator new[](std::size_t n) { return countedAlloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (countingHere)
        allocationsCounted.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

// The whole device callback of the main component (graph with the engine in
// slot 0, master, Brevox, pads, then stems, test tone, limiter bank and tap)
// allocates nothing after its first block.
TEST(AudioCallbackAllocation, NoHeapAllocationOverTenThousandCallbacks)
{
    tavreltest::TempDir dir;
    ::setenv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
    ::setenv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName().toRawUTF8(), 1);
    for (const int block : { 64, 128 })
    {
        auto mc = std::make_unique<MainComponent>(true, nullptr);
        mc->getDeviceManager().closeAudioDevice(); // drive the callback by hand
        ASSERT_NE(mc->getGraphSlots()[0].nodeId, juce::AudioProcessorGraph::NodeID());

        maintest::FakeAudioDevice device(48000.0, block, 2, 2);
        mc->audioDeviceAboutToStart(&device);
        mc->rebuildGraphConnections(); // the device's channels are known now
        mc->requestTestTone(1);
        ChannelBuffers io(2, block);
        const juce::AudioIODeviceCallbackContext context {};
        mc->audioDeviceIOCallbackWithContext(io.in.data(), 2, io.out.data(), 2, block, context); // first block

        allocationsCounted = 0;
        countingHere = true;
        for (int i = 0; i < 10000; ++i)
            mc->audioDeviceIOCallbackWithContext(io.in.data(), 2, io.out.data(), 2, block, context);
        countingHere = false;
        EXPECT_EQ(allocationsCounted.load(), 0) << "block " << block;
        EXPECT_GT(mc->getDeviceCallbackPath().lastCallbackMs.load(), 0.0);

        mc->audioDeviceStopped();
        mc.reset();
    }
}
