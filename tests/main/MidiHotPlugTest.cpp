#include "main/AudioHost.h"

#include "engine/MidiInputTally.h"
#include "support/MessagePump.h"
#include "support/JackMidiDevice.h"
#include "support/TestEnv.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

// A keyboard that appears on the JACK server after the program started.
TEST(MidiHotPlug, AKeyboardPluggedInAfterStartIsOpenedPlaysAndIsClosedWhenUnplugged)
{
    tavreltest::JackDummyServer server(48000, 128);
    if (! server.isRunning())
        GTEST_SKIP() << "jackd is not available";
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataDir("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    maintest::LogCapture log;

    AudioHost host(true, nullptr);
    const juce::String opened = "MIDI IN: \"Arturia KeyLab 49:out\"  id=jack:Arturia KeyLab 49:out  -> LIGADA";
    EXPECT_FALSE(log.contains(opened));

    tavreltest::JackMidiDevice keyboard("Arturia KeyLab 49");
    ASSERT_TRUE(keyboard.ok());
    const int port = keyboard.addOutput("out");
    // The housekeeping tick sees the new port and opens it.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return log.contains(opened); }, 15000)) << log.all();
    EXPECT_TRUE(log.contains("MIDI_PROFILE: Arturia aplicado a Arturia KeyLab 49:out e salvo")) << log.all();
    ASSERT_NE(host.getSettingsFile(), nullptr);
    EXPECT_EQ(host.getSettingsFile()->getValue("midiProfilesOffered"), "Arturia KeyLab 49:out");

    // A key played on it reaches the engine's input.
    auto& tally = host.getMidiInputTally();
    const auto before = tally.inputNoteOn[62].load();
    keyboard.play(port, 0x90, 62, 100);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return tally.inputNoteOn[62].load() > before; }, 5000));

    // Unplugged: closed and logged by the next scan.
    keyboard.removeOutput(port);
    EXPECT_TRUE(tavreltest::pumpUntil(
        [&] { return log.contains("MIDI IN removida e fechada: id=jack:Arturia KeyLab 49:out"); }, 15000))
        << log.all();
    EXPECT_TRUE(log.contains("MIDI SAFETY: transporte recentralizado apos hot-plug/resume"));
}
