// A keyboard the program reads through JACK, given to channel 2 alone from
// that strip's MIDI input chooser by real clicks and keys: afterwards its keys
// sound on channel 2 and no longer on channel 1.
#include "DesktopInput.h"
#include "OutputLines.h"
#include "OutputListener.h"
#include "ProgramRun.h"
#include "SavedChain.h"
#include "support/JackMidiDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace programrun;

namespace channelmidiinputrun
{
constexpr const char* keyboardName = "Teclado do Canal 2";
const juce::String keyboardId = "jack:Teclado do Canal 2:out";

// An organ layer of the saved chain on channel `index` (0..13).
// The place of the keyboard among the chooser's devices (1 = first after
// "MIDI: Todos"), read from the scan's "MIDI IN:" lines: the framework's inputs
// come first, then the JACK ports the program opened, in the scan's order.
int placeInChooser(const juce::String& output, const juce::String& identifier)
{
    juce::StringArray listed;
    juce::StringArray lines;
    lines.addLines(output);
    for (const auto& line : lines)
    {
        if (!line.startsWith("MIDI IN: "))
            continue;
        const auto id = line.fromFirstOccurrenceOf("  id=", false, false).upToFirstOccurrenceOf("  -> ", false, false);
        const bool offered = !id.startsWith("jack:") || line.endsWith("-> LIGADA");
        if (offered && !listed.contains(id))
            listed.add(id);
    }
    return listed.indexOf(identifier) + 1;
}

// Waits until the program's output has been silent for half a second (the
// organ's release and the master's reverb tail); false when it never is.
bool waitForQuiet(int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        OutputListener listener;
        if (listener.connect(5000) && listener.waitForSound(500) == 0.0)
            return true;
    }
    return false;
}

// Plays `note` (MIDI channel 1) once the output is quiet and waits for the
// program's output: the time sound came, 0 when none came, -1 when the output
// never fell quiet. A key the server may have dropped in a late cycle is
// played again; `expectSound` false waits the whole time of each attempt.
double playAndListen(tavreltest::JackMidiDevice& keyboard, int port, int note, bool expectSound)
{
    if (!waitForQuiet(20000))
        return -1.0;
    OutputListener listener;
    if (!listener.connect(10000))
        return -1.0;
    double sound = 0.0;
    for (int attempt = 0; attempt < 4 && sound == 0.0; ++attempt)
    {
        const int late = keyboard.xruns();
        keyboard.play(port, 0x90, (std::uint8_t) note, 100);
        sound = listener.waitForSound(expectSound ? 2500 : 1200);
        keyboard.play(port, 0x80, (std::uint8_t) note, 0);
        if (!expectSound && keyboard.xruns() == late)
            break;
    }
    return sound;
}
} // namespace channelmidiinputrun

using namespace channelmidiinputrun;
using ChannelMidiInputRun = ProgramRun;

// Organs on channels 1 and 2. Channel 1 listens to MIDI channel 1 of every
// keyboard; channel 2 to every channel, in the zone C5 and up. Before the
// choice the JACK keyboard's C4 sounds (channel 1). Channel 2's MIDI input
// chooser, opened by a click, is given that keyboard with the arrow keys and
// Return: its C4 is silent now (channel 1 no longer hears it, channel 2's zone
// leaves it out) and its E5 sounds (channel 2). The choice is kept at quit.
TEST_F(ChannelMidiInputRun, AJackKeyboardPickedForChannelTwoPlaysThatChannelOnly)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    auto first = savedchain::organLayer(0);
    first->setAttribute("midiCh", 1);
    first->setAttribute("midiChUser", 1);
    layers.push_back(std::move(first));
    auto second = savedchain::organLayer(1);
    second->setAttribute("noteLo", 72);
    second->setAttribute("noteHi", 127);
    layers.push_back(std::move(second));
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(layers)));
    tavreltest::JackMidiDevice keyboard(keyboardName);
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);
    // Narrower than 860 px, where the strips carry their MIDI input choosers,
    // and tall enough for the list that opens below them.
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "840x960");

    RunningProgram program(dir / "channel-midi-input-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("id=" + keyboardId + "  -> LIGADA", 15000)) << program.output();
    juce::Point<int> chooser;
    ASSERT_TRUE(outputlines::waitUntil(
        [&] {
            return (chooser = outputlines::stripControlOnScreen(program.output(), 2, "midi")) != juce::Point<int>();
        },
        20000))
        << program.output();
    desktopinput::pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());
    const auto shots = desktopinput::screenshotFolder();

    // Before the choice: channel 1 plays the keyboard's C4.
    EXPECT_GT(playAndListen(keyboard, out, 60, true), 0.0) << "C4 was not heard before the choice\n"
                                                           << program.output();

    // Channel 2's chooser opens on "MIDI: Todos"; the arrow keys go down to the
    // JACK keyboard and Return takes it.
    const int place = placeInChooser(program.output(), keyboardId);
    ASSERT_GE(place, 1) << program.output();
    desktopinput::click(chooser);
    desktopinput::pause(600);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("canal-midi-lista.png")));
    for (int i = 0; i < place; ++i)
    {
        desktopinput::pressKey(XK_Down);
        desktopinput::pause(80);
    }
    desktopinput::pressKey(XK_Return);
    desktopinput::pause(800);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("canal-midi-escolhido.png")));

    // C4 is silent now: channel 1 no longer hears this keyboard.
    EXPECT_EQ(playAndListen(keyboard, out, 60, false), 0.0) << "channel 1 still plays the keyboard\n"
                                                            << program.output();
    // E5 sounds: channel 2 plays it.
    EXPECT_GT(playAndListen(keyboard, out, 76, true), 0.0) << "channel 2 does not play the keyboard\n"
                                                           << program.output();

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    // The choice is kept: channel 2 listens to the keyboard on a MIDI channel
    // of its own; channel 1 to no keyboard in particular.
    const auto engine = savedchain::savedEngineState(settingsDir);
    ASSERT_NE(engine, nullptr);
    const juce::XmlElement* layerOne = nullptr;
    const juce::XmlElement* layerTwo = nullptr;
    for (auto* layer : engine->getChildWithTagNameIterator("LAYER"))
    {
        if (layer->getIntAttribute("index", -1) == 0)
            layerOne = layer;
        if (layer->getIntAttribute("index", -1) == 1)
            layerTwo = layer;
    }
    ASSERT_NE(layerOne, nullptr);
    ASSERT_NE(layerTwo, nullptr);
    EXPECT_EQ(layerTwo->getStringAttribute("midiDev"), keyboardId);
    EXPECT_EQ(layerTwo->getIntAttribute("midiCh"), 2);
    EXPECT_EQ(layerOne->getStringAttribute("midiDev"), "");
    EXPECT_EQ(layerOne->getIntAttribute("midiCh"), 1);
    for (auto* shot : { "canal-midi-lista.png", "canal-midi-escolhido.png" })
        EXPECT_GT(shots.getChildFile(shot).getSize(), 1000) << shot;
}
