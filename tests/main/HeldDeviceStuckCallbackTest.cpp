#include "LockingDeviceType.h"
#include "main/HeldDeviceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A device whose driver holds its own lock for each whole block and takes it
// to stop, as the framework's JACK device does: with the program's callback
// stuck inside a block, the driver's stop would wait for good. The held
// device manager never lets the message thread wait on it: the stuck device
// is given up (not stopped, closed or deleted), and another device opens and
// plays on the same manager while the first stays stuck.
namespace
{
using maintest::LockingDevice;
using maintest::LockingType;

// The program: counts blocks per device, and is stuck inside the first
// block of device A until released (a plug-in that never returns).
struct Program : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const*, int, int,
                                          const juce::AudioIODeviceCallbackContext&) override
    {
        ++blocks;
        if (stickNext.exchange(false))
        {
            stuck = true;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* d) override { started.push_back(d != nullptr ? d->getName() : "?"); }
    void audioDeviceStopped() override { ++stopped; }

    std::atomic<int> blocks { 0 }, stopped { 0 };
    std::atomic<bool> stickNext { false }, stuck { false }, release { false };
    std::vector<juce::String> started;
};
} // namespace

TEST(HeldDeviceManager, StuckDeviceIsGivenUpAndAnotherPlaysBesideIt)
{
    HeldDeviceManager manager;
    auto owned = std::make_unique<LockingType>();
    auto* type = owned.get();
    manager.addAudioDeviceType(manager.wrap(std::move(owned)));
    manager.setCurrentAudioDeviceType("Driver", false);
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "A";
    ASSERT_TRUE(manager.setAudioDeviceSetup(setup, true).isEmpty());
    Program program;
    manager.setDirectCallback(&program);
    ASSERT_EQ(program.started.size(), 1u);
    auto* a = type->last;
    ASSERT_NE(a, nullptr);
    a->runBlock();
    EXPECT_EQ(program.blocks.load(), 1);

    // The driver thread gets stuck inside the program's block.
    program.stickNext = true;
    std::thread driverA([a] { a->runBlock(); });
    while (!program.stuck.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Closing it returns (the stop waits a bounded moment, then gives up).
    LockingDevice::deleted = false;
    const int stopsBefore = a->stops.load(); // (opening a device stops it first)
    manager.closeAudioDevice();
    EXPECT_EQ(manager.getAbandonedDeviceCount(), 1);
    EXPECT_EQ(a->stops.load(), stopsBefore); // the driver's stop, which would wait on the stuck block, never ran
    EXPECT_FALSE(LockingDevice::deleted.load());

    // Another device opens on the same manager and plays while A stays stuck.
    setup.outputDeviceName = "B";
    ASSERT_TRUE(manager.setAudioDeviceSetup(setup, true).isEmpty());
    auto* b = type->last;
    ASSERT_NE(b, a);
    ASSERT_EQ(program.started.size(), 2u);
    EXPECT_EQ(program.started.back(), "B");
    const int before = program.blocks.load();
    std::thread driverB([b] {
        for (int i = 0; i < 3; ++i)
            b->runBlock();
    });
    driverB.join();
    EXPECT_EQ(program.blocks.load(), before + 3);

    // B stops and goes normally; A's thread, released at last, comes back to
    // a relay left alive for it (nothing it touches was freed).
    manager.closeAudioDevice();
    EXPECT_TRUE(LockingDevice::deleted.load());
    EXPECT_EQ(program.stopped.load(), 1); // B's stop reached the program; A's never did
    program.release = true;
    driverA.join();
    manager.setDirectCallback(nullptr);
}
