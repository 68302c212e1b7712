// Keys of a JACK keyboard mapped to the master's switches, in the real
// program: pressing them flips the master's Auto EQ and Punch, which the
// program keeps in its chain at quit.
#include "DesktopInput.h"
#include "ProgramRun.h"
#include "support/JackMidiDevice.h"

#include <gtest/gtest.h>

using namespace programrun;

namespace
{
constexpr const char* actionKeyboardName = "Teclado de Acoes";
const juce::String actionKeyboardId = "jack:Teclado de Acoes:out";

// A note map that binds keys of the keyboard (MIDI channel 1) to actions
// given as { note, kind, argument }.
juce::String actionNoteMapText(std::initializer_list<std::array<int, 3>> entries)
{
    juce::XmlElement root("NOTEMAP");
    root.setAttribute("schema", 1);
    root.setAttribute("complete", 1);
    root.setAttribute("entryCount", (int) entries.size());
    root.setAttribute("explicitEmpty", 0);
    for (const auto& [note, kind, argument] : entries)
    {
        auto* e = root.createNewChildElement("NOTE");
        e->setAttribute("source", "midi:" + actionKeyboardId);
        e->setAttribute("sourceName", actionKeyboardName);
        e->setAttribute("channel", 1);
        e->setAttribute("note", note);
        e->setAttribute("action", kind);
        e->setAttribute("arg", argument);
    }
    return root.toString(juce::XmlElement::TextFormat().singleLine());
}
} // namespace

TEST_F(ProgramRun, MappedKeysFlipTheMastersAutoEqAndPunch)
{
    settingsDir.createDirectory();
    // Kind 12 with 100 flips the master's Auto EQ, with 101 its Punch.
    settingsDir.getChildFile("midi-note-map.xml").replaceWithText(actionNoteMapText({ { 60, 12, 100 }, { 62, 12, 101 } }));
    tavreltest::JackMidiDevice keyboard(actionKeyboardName);
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);

    RunningProgram program(dir / "run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("id=" + actionKeyboardId + "  -> LIGADA", 15000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    for (const int note : { 60, 62 })
    {
        keyboard.play(out, 0x90, (std::uint8_t) note, 100);
        desktopinput::pause(40);
        keyboard.play(out, 0x80, (std::uint8_t) note, 0);
        desktopinput::pause(200);
    }
    desktopinput::pause(500);
    if (desktopinput::available())
    {
        EXPECT_TRUE(desktopinput::saveScreenshot(
            desktopinput::screenshotFolder().getChildFile("mapped-actions-master-switches.png")));
    }
    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());

    const auto chain = juce::parseXML(settingsValue("chain"));
    ASSERT_NE(chain, nullptr) << settingsValue("chain");
    EXPECT_EQ(chain->getIntAttribute("masterAutoEq", -1), 1) << settingsValue("chain") << "\n" << program.output();
    EXPECT_EQ(chain->getIntAttribute("masterPunch", -1), 1) << settingsValue("chain");
}
