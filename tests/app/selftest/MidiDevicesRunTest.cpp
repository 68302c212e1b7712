#include "OutputListener.h"
#include "ProgramRun.h"
#include "SavedChain.h"
#include "support/JackMidiDevice.h"

#include <gtest/gtest.h>

using namespace programrun;

// The built program on a JACK server with controllers the test plugs in: a
// Launchkey present at start is put into DAW mode and let go at quit; a
// keyboard plugged in while the program runs is opened by its housekeeping,
// and a key played on it is heard at the program's output (an organ on
// channel 1, silent until then).
TEST_F(ProgramRun, ControllersPluggedInAtStartAndWhileRunning)
{
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    layers.push_back(savedchain::organLayer());
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(layers)));
    tavreltest::JackMidiDevice launchkey("Launchkey MK3 49");
    ASSERT_TRUE(launchkey.ok());
    launchkey.addInput("LKMK3 DAW In");
    launchkey.addOutput("LKMK3 DAW Out");
    launchkey.addOutput("LKMK3 MIDI Out");

    RunningProgram program(dir / "stdout.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    EXPECT_TRUE(program.waitForLine("LAUNCHKEY: porta DAW aberta (entrada e saida)", 10000)) << program.output();
    EXPECT_TRUE(program.waitForLine("id=jack:Launchkey MK3 49:LKMK3 MIDI Out  -> LIGADA", 1000)) << program.output();
    const std::vector<int> dawModeOn { 0x9F, 0x0C, 0x7F }, dawModeOff { 0x9F, 0x0C, 0x00 };
    // What the program sends arrives within a few JACK cycles.
    const auto has = [&](const std::vector<int>& m) {
        for (int i = 0; i < 250; ++i)
        {
            const auto got = launchkey.received();
            if (std::find(got.begin(), got.end(), m) != got.end())
                return true;
            juce::Thread::sleep(20);
        }
        return false;
    };
    EXPECT_TRUE(has(dawModeOn)) << program.output();

    tavreltest::JackMidiDevice keyboard("Arturia KeyLab 49");
    ASSERT_TRUE(keyboard.ok());
    const int keys = keyboard.addOutput("out");
    ASSERT_GE(keys, 0);
    EXPECT_TRUE(program.waitForLine("MIDI IN: \"Arturia KeyLab 49:out\"  id=jack:Arturia KeyLab 49:out  -> LIGADA", 15000))
        << program.output();
    EXPECT_TRUE(program.waitForLine("MIDI_PROFILE: Arturia aplicado a Arturia KeyLab 49:out", 1000)) << program.output();
    {
        // The organ is silent while nothing plays; C4 on the new keyboard sounds.
        OutputListener listener;
        ASSERT_TRUE(listener.connect(10000)) << program.output();
        EXPECT_EQ(listener.waitForSound(500), 0.0) << "the organ sounds before any key";
        OutputListener played;
        ASSERT_TRUE(played.connect(10000));
        keyboard.play(keys, 0x90, 60, 100);
        EXPECT_GT(played.waitForSound(3000), 0.0) << "a key on the keyboard plugged in later is not heard\n"
                                                  << program.output();
        keyboard.play(keys, 0x80, 60, 0);
    }

    program.closeMainWindow();
    const bool exited = program.waitForExit(30000);
    const auto output = program.output();
    ASSERT_TRUE(exited) << output;
    expectCleanEnd(program, output);
    EXPECT_TRUE(has(dawModeOff)) << "the controller was left in DAW mode";
    EXPECT_EQ(settingsValue("midiProfilesOffered"), "Arturia KeyLab 49:out");
}
