// A keyboard the program reads through JACK (not one of the framework's MIDI
// inputs) is offered in a channel's MIDI input chooser of the console; picked
// there, its notes reach the engine on that channel's MIDI channel.
#include "main/MainComponent.h"

#include "editor/TimbresEditor.h"
#include "engine/ChannelRouting.h"
#include "engine/MidiInputTally.h"
#include "engine/TimbresProcessor.h"
#include "main/AudioHost.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "platform/OperationCounter.h"
#include "support/JackMidiDevice.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* keyboardName = "Teclado do Canal";
const juce::String keyboardPort = "Teclado do Canal:out";
const juce::String keyboardId = "jack:Teclado do Canal:out";

class ChannelMidiInputOnJack : public ::testing::Test
{
protected:
    tavreltest::JackDummyServer server { 48000, 128 };
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv dataDir { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    maintest::LogCapture log;
};

// The chooser's id of the item whose text is given, or 0.
int itemIdWithText(juce::ComboBox& box, const juce::String& text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText(i) == text)
            return box.getItemId(i);
    return 0;
}
} // namespace

TEST_F(ChannelMidiInputOnJack, AJackKeyboardIsOfferedAndPickedForOneChannel)
{
    if (!server.isRunning())
        GTEST_SKIP() << "jackd is not available";
    tavreltest::JackMidiDevice keyboard(keyboardName);
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);

    OperationCounter counter;
    MainComponent mc(false, &counter);
    auto& host = mc.getAudioHost();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return log.contains("MIDI IN: \"" + keyboardPort + "\"  id=" + keyboardId + "  -> LIGADA"); }, 15000))
        << log.all();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return mc.getPageHost().console() != nullptr; }, 15000));
    auto& console = *mc.getPageHost().console();

    // The list is read at most every four seconds: read it now.
    console.midiInputList().readAt = 0;
    console.refreshChannelStrips();
    auto& strip = console.strip(1);
    const int item = itemIdWithText(strip.midiInputChooser, "MIDI: " + keyboardPort);
    ASSERT_GE(item, 2) << "the JACK keyboard is not offered";
    EXPECT_EQ(strip.midiInputIds[item - 2], keyboardId);
    // The framework's own inputs know nothing of it: only the JACK port lists it.
    for (const auto& d : juce::MidiInput::getAvailableDevices())
        EXPECT_NE(d.identifier, keyboardId);

    // Picked as the player does (the chooser's change callback).
    strip.midiInputChooser.setSelectedId(item, juce::sendNotificationSync);
    auto* engine = engineaccess::asEngine(host.getGraphSlots()[0].processor.load());
    ASSERT_NE(engine, nullptr);
    auto& routing = engine->getChannelRouting();
    {
        std::lock_guard<std::mutex> guard(routing.lock());
        EXPECT_EQ(routing.routing(1).midiDevice, keyboardId);
    }
    // Channel 2 (index 1) takes MIDI channel 2 of its own.
    EXPECT_EQ(routing.routing(1).midiChannel.load(), 2);
    EXPECT_EQ(routing.getDeviceOverrideNames(), juce::StringArray(keyboardId));

    // A note played on MIDI channel 1 reaches the engine on channel 2.
    auto& tally = host.getMidiInputTally();
    const auto onTwo = tally.inputNoteOn[128 + 60].load();
    const auto onOne = tally.inputNoteOn[60].load();
    keyboard.play(out, 0x90, 60, 100);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return tally.inputNoteOn[128 + 60].load() > onTwo; }, 5000)) << log.all();
    EXPECT_EQ(tally.inputNoteOn[60].load(), onOne);
    keyboard.play(out, 0x80, 60, 0);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return tally.inputNoteOff[128 + 60].load() > 0; }, 5000));
}
