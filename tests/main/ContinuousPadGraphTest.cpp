// The continuous pad in the running program's graph: a key chosen on the pad
// reaches the studio audio tap through the master bus, at its letter's pitch,
// from a library of sox-made WAVs in the data folder's "Libraries/Pads".
#include "DeviceTapRender.h"
#include "FakeAudioDevice.h"
#include "main/MainComponent.h"
#include "pads/PadProcessor.h"
#include "studio/AudioTap.h"
#include "support/MessagePump.h"
#include "tests/pads/continuous/PadTestFolder.h"

#include <gtest/gtest.h>

namespace
{
// Runs the host's device callback for `seconds` and returns what the tap recorded.
std::vector<float> padGraphRender(AudioHost& host, double seconds)
{
    std::vector<float> recorded;
    for (int b = 0; b < (int) (seconds * 48000.0 / 256.0); ++b)
        maintest::recordBlockAtTap(host, recorded);
    return recorded;
}
} // namespace

TEST(ContinuousPadGraph, AKeyOnThePadSoundsAtTheAudioTap)
{
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    padtest::Sandbox box;
    ASSERT_TRUE(padtest::makePadFolder(box.pads(), 6.0));
    AudioHost host(false, nullptr);
    host.getDeviceManager().closeAudioDevice(); // this test is the device
    maintest::FakeAudioDevice device(48000.0, 256, 2);
    host.audioDeviceAboutToStart(&device);
    host.rebuildGraphConnections();
    tavreltest::pumpFor(50);
    host.getStudioAudioTap()->recording.store(true);
    auto* pad = host.getPadProcessor();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->getName(), "Pad Continuo");

    const auto before = padGraphRender(host, 0.5);
    ASSERT_FALSE(before.empty());
    EXPECT_LT(tavreltest::rms(before), 1.0e-5) << "silent while the pad is off";

    pad->setKey(0); // C
    std::vector<float> sound;
    for (int i = 0; i < 200 && tavreltest::rms(sound) < 1.0e-3; ++i)
    {
        sound = padGraphRender(host, 0.1);
        juce::Thread::sleep(10); // the loader builds C meanwhile
    }
    ASSERT_GT(tavreltest::rms(sound), 1.0e-3) << "the pad never sounded";
    sound = padGraphRender(host, 2.5);
    EXPECT_NEAR(tavreltest::strongestHz(sound, 48000.0, sound.size() - 24000, 24000, 150.0, 600.0), padtest::hzOfNote(60), 0.3);
    EXPECT_GT(tavreltest::rms(sound, sound.size() - 24000), 0.2);

    pad->setKey(-1);
    padGraphRender(host, 2.0);
    EXPECT_LT(tavreltest::rms(padGraphRender(host, 0.5)), 1.0e-5) << "faded out after switching off";
    host.audioDeviceStopped();
}
