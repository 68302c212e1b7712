// A recall in the program re-asserts a sustain pedal that is down: controller
// 64 reaches the player's MIDI queue on all 16 channels after the new state,
// and the fader glide moves the engine's channel volume step by step.
#include "engine/TimbresProcessor.h"
#include "main/MainComponent.h"
#include "scenes/SceneStore.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
std::vector<juce::MidiMessage> takeQueued(MainComponent& mc)
{
    juce::MidiBuffer buffer;
    mc.getAudioHost().getPlayerMidiCollector().removeNextBlockOfMessages(buffer, 1 << 20);
    std::vector<juce::MidiMessage> out;
    for (const auto meta : buffer)
        out.push_back(meta.getMessage());
    return out;
}

int sustainMessages(const std::vector<juce::MidiMessage>& messages, int value)
{
    int n = 0;
    for (const auto& m : messages)
        if (m.isController() && m.getControllerNumber() == 64 && m.getControllerValue() == value)
            ++n;
    return n;
}
} // namespace

TEST(SceneRecallMidi, AHeldPedalIsSentAgainAndTheFadersGlide)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataDir("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    MainComponent mc(false, nullptr);
    mc.getAudioHost().getDeviceManager().closeAudioDevice(); // nothing but this test drains the player's queue
    mc.getAudioHost().getPlayerMidiCollector().reset(48000.0);
    auto* engine = mc.findTimbresProcessor();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !engine->isBusyLoading(); }, 20000));
    juce::AudioProcessorParameter& vol = *engine->channelParameters(0).vol; // normalised values

    vol.setValueNotifyingHost(0.2f);
    ASSERT_EQ(mc.captureScene(0), SceneResult::Ok);
    vol.setValueNotifyingHost(0.9f);
    ASSERT_EQ(mc.captureScene(1), SceneResult::Ok);
    auto details = mc.getSceneStore().getSlots()[1];
    details.transition = 1.0;
    mc.getSceneStore().updateSceneDetails(1, details);

    // Pedal up: a recall sends nothing.
    ASSERT_EQ(mc.applyScene(0, 0, false), SceneResult::Ok);
    tavreltest::pumpFor(500);
    EXPECT_EQ(sustainMessages(takeQueued(mc), 127), 0);
    EXPECT_NEAR(vol.getValue(), 0.2f, 1e-3f);

    // Pedal down, then a recall: the pedal comes again on every MIDI channel.
    auto pedal = juce::MidiMessage::controllerEvent(1, 64, 127);
    pedal.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    mc.getAudioHost().handleIncomingMidiMessage(nullptr, pedal);
    takeQueued(mc);
    ASSERT_EQ(mc.applyScene(1, 0, false), SceneResult::Ok);
    EXPECT_EQ(sustainMessages(takeQueued(mc), 127), 16);

    // The glide: the channel holds no sound, so it starts from silence; part of
    // the way after 0.5 s, there after 1 s.
    EXPECT_NEAR(vol.getValue(), 0.0f, 1e-3f);
    tavreltest::pumpFor(500);
    EXPECT_GT(vol.getValue(), 0.05f);
    EXPECT_LT(vol.getValue(), 0.85f);
    tavreltest::pumpFor(800);
    EXPECT_NEAR(vol.getValue(), 0.9f, 1e-3f);
    EXPECT_EQ(mc.getSceneStore().getActiveScene(), 1);
}
