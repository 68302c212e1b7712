// The synth pad in the running program's graph: a key played through the
// host's MIDI input is heard at the studio audio tap once the pad's engine is
// switched on, and not before.
#include "DeviceTapRender.h"
#include "FakeAudioDevice.h"
#include "main/AudioHost.h"
#include "pads/PadSynthProcessor.h"
#include "studio/AudioTap.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
class PadSynthInGraph : public ::testing::Test
{
protected:
    PadSynthInGraph()
        : settingsEnv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName()),
          dataEnv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName())
    {}
    static void key(AudioHost& host, bool down)
    {
        auto m = down ? juce::MidiMessage::noteOn(1, 57, (juce::uint8) 110) : juce::MidiMessage::noteOff(1, 57);
        m.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
        host.handleIncomingMidiMessage(nullptr, m);
    }
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsEnv, dataEnv;
};
} // namespace

TEST_F(PadSynthInGraph, AKeyIsHeardAtTheAudioTapOnlyWithTheEngineOn)
{
    AudioHost host(false, nullptr);
    host.getDeviceManager().closeAudioDevice(); // this test is the device
    maintest::FakeAudioDevice device(48000.0, 256, 2);
    host.audioDeviceAboutToStart(&device);
    host.rebuildGraphConnections();
    tavreltest::pumpFor(50);
    host.getStudioAudioTap()->metering.store(true);
    auto* synth = host.getPadSynthProcessor();
    ASSERT_NE(synth, nullptr);
    ASSERT_FALSE(synth->isEngineEnabled()) << "the synth pad starts switched off";

    key(host, true);
    EXPECT_LT(maintest::renderAtTap(host, 200), 1.0e-4f) << "engine off: the key is ignored";
    key(host, false);

    synth->setEngineEnabled(true);
    key(host, true);
    EXPECT_GT(maintest::renderAtTap(host, 200), 0.01f) << "the synth pad sounds through the master";
    EXPECT_GT(synth->takeOutputPeak(), 0.01f);
    host.audioDeviceStopped();
}
