// The JACK type of the device manager on a real JACK dummy server that quits
// and comes back: a device its server closed is kept alive when the manager
// lets it go (the server's second shutdown call can still reach it), sound
// comes back on a new device, and a device the program closes is deleted.
#include "main/ShutdownSafeJack.h"

#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
struct CountingCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOut; ++c)
            juce::FloatVectorOperations::clear(out[c], n);
        blocks.fetch_add(1);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override { startedOn.store(device); }
    void audioDeviceStopped() override
    {
        stops.fetch_add(1);
        // With holdInShutdown, JACK's notification thread is held inside the
        // server's first shutdown call (the device stops its callback there)
        // until the test has deleted the device.
        if (!holdInShutdown || juce::MessageManager::existsAndIsCurrentThread())
            return;
        insideShutdown.store(true);
        deviceDeleted.wait(3000);
    }

    std::atomic<int> blocks { 0 }, stops { 0 };
    std::atomic<juce::AudioIODevice*> startedOn { nullptr };
    bool holdInShutdown = false;
    std::atomic<bool> insideShutdown { false };
    juce::WaitableEvent deviceDeleted;
};

// A JACK dummy server and a device manager with the guarded JACK type, the
// callback registered.
struct ShutdownSafeJackRun : ::testing::Test
{
    void SetUp() override
    {
        if (!juce::File("/usr/bin/jackd").existsAsFile())
            GTEST_SKIP() << "jackd2 is needed for a JACK server";
        jack = std::make_unique<tavreltest::JackDummyServer>(48000, 128);
        ASSERT_TRUE(jack->isRunning());
        ASSERT_TRUE(ShutdownSafeJack::install(manager));
        manager.addAudioCallback(&callback);
    }
    void TearDown() override { manager.removeAudioCallback(&callback); }

    // Opens the server's device and waits for its callbacks.
    bool playJack()
    {
        manager.setCurrentAudioDeviceType("JACK", true);
        auto* type = manager.getCurrentDeviceTypeObject();
        if (type == nullptr)
            return false;
        type->scanForDevices();
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = type->getDeviceNames(false)[0];
        setup.inputDeviceName.clear();
        setup.useDefaultOutputChannels = true;
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        const int before = callback.blocks.load();
        return manager.setAudioDeviceSetup(setup, false).isEmpty() && manager.getCurrentAudioDevice() != nullptr
               && tavreltest::pumpUntil([&] { return callback.blocks.load() > before + 20; }, 5000);
    }

    std::unique_ptr<tavreltest::JackDummyServer> jack;
    juce::AudioDeviceManager manager;
    CountingCallback callback;
};
} // namespace

TEST_F(ShutdownSafeJackRun, ServerClosedDeviceIsKeptAndSoundReturnsOnANewOne)
{
    EXPECT_FALSE(ShutdownSafeJack::install(manager)); // already in place
    int jackTypes = 0;
    for (auto* type : manager.getAvailableDeviceTypes())
        jackTypes += type->getTypeName() == "JACK" ? 1 : 0;
    EXPECT_EQ(jackTypes, 1);

    ASSERT_TRUE(playJack());
    auto* device = manager.getCurrentAudioDevice();
    EXPECT_EQ(device->getTypeName(), "JACK");
    EXPECT_EQ(callback.startedOn.load(), device); // callbacks see the device the manager holds

    // The server quits: the device closes itself from JACK's thread; the
    // manager then lets it go, as the audio keeper has it do.
    const int kept = ShutdownSafeJack::keptDeviceCount();
    jack->stop();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !device->isOpen(); }, 5000));
    EXPECT_GE(callback.stops.load(), 1);
    manager.closeAudioDevice();
    EXPECT_EQ(ShutdownSafeJack::keptDeviceCount(), kept + 1);
    // The dead client's second shutdown call lands on the kept device.
    tavreltest::pumpFor(300);

    // The server comes back: a new device plays.
    ASSERT_TRUE(jack->start());
    ASSERT_TRUE(playJack()) << "no sound on the returned server";

    // Closed by the program while the server runs: deleted, not kept.
    manager.closeAudioDevice();
    EXPECT_EQ(ShutdownSafeJack::keptDeviceCount(), kept + 1);
}

// The device is deleted while JACK's thread is still inside the server's
// first shutdown call; the second call follows on that thread when the first
// returns. With the framework's device alone the second call crashes on the
// deleted device; here it lands on the kept one and the process goes on.
TEST_F(ShutdownSafeJackRun, DeviceDeletedDuringTheFirstShutdownCallSurvivesTheSecond)
{
    callback.holdInShutdown = true;
    ASSERT_TRUE(playJack());
    const int kept = ShutdownSafeJack::keptDeviceCount();
    jack->stop();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return callback.insideShutdown.load(); }, 5000));
    manager.closeAudioDevice();
    EXPECT_EQ(ShutdownSafeJack::keptDeviceCount(), kept + 1);
    callback.deviceDeleted.signal();
    tavreltest::pumpFor(500); // the second shutdown call runs meanwhile
}
