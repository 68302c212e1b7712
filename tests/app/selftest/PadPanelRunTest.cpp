// The continuous pad panel in the real program: opened from the main window's
// pad button, a real pointer click on a key cell sounds the pad at the
// program's JACK output, "Parar" silences it, and a screenshot is left under
// the build folder. The pad library is the seven sox-made letter WAVs in the
// data folder, where the program looks for it.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "OutputListener.h"
#include "ProgramRun.h"
#include "SavedChain.h"
#include "pads/continuous/PadTestFolder.h"
#include "pads/ui/PadPanelLayout.h"
#include "support/JackMidiDevice.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <thread>

using namespace programrun;

namespace padpanelrun
{
using outputsilence::silentFor;
using outputsilence::silentWithin;
} // namespace padpanelrun

class PadPanelRun : public ProgramRun
{
protected:
    void TearDown() override
    {
        ::unsetenv("TAVRELDAW_QA_WINDOW");
        ProgramRun::TearDown();
    }
};

TEST_F(PadPanelRun, ACellClickedOnThePanelSoundsAtTheOutput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(padtest::makePadFolder(dataDir.getChildFile("Libraries").getChildFile("Pads"), 6.0));
    ::setenv("TAVRELDAW_QA_WINDOW", "1280x720", 1);
    RunningProgram program(dir / "run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    OutputListener listener;
    ASSERT_TRUE(listener.connect(10000));

    auto l = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(l.valid) << program.output();
    desktopinput::click(l.centreOnScreen(l.compute().nav[(size_t) mainlayout::navPad]));
    ASSERT_TRUE(program.waitForLine("PAD_CONTINUO: painel aberto", 5000)) << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(listener.waitForSound(1000), 0.0) << "silent while no tone is chosen";

    // The panel as the main window places it: its size centred in its area.
    l = layoutonscreen::lastLayout(program.output());
    const auto r = l.compute();
    const auto panel = r.padPanelSize.withCentre(r.padPanelArea.getCentre()).constrainedWithin(r.padPanelArea);
    const auto cells = padpanellayout::compute(panel.getWidth(), panel.getHeight(), true);
    const auto cellA = panel.getPosition() + cells.keyCells[9].getCentre().roundToInt();
    const double clicked = juce::Time::getMillisecondCounterHiRes();
    desktopinput::click(l.toScreen(cellA));
    const double heard = listener.waitForSound(8000);
    EXPECT_GT(heard, clicked) << "the pad never reached the output";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("pad-panel-tocando.png")));
    // The playing cell is drawn red on screen.
    const auto pixel = desktopinput::pixelAt(l.toScreen(cellA + juce::Point<int>(0, -12)));
    EXPECT_GT(pixel.getRed(), pixel.getGreen() + 30) << pixel.toString();

    // "Parar" lets the tone go: once its fade is over the output is silent,
    // well before the six-second letter would end by itself.
    desktopinput::click(l.toScreen(panel.getPosition() + cells.stopButton.getCentre()));
    EXPECT_TRUE(padpanelrun::silentWithin(5000, 700)) << "the pad still sounds after \"Parar\"\n" << program.output();
    program.closeMainWindow();
    EXPECT_TRUE(program.waitForExit(20000)) << program.output();
}

namespace
{
// The windows of the program that are not among `before` (a popup menu that opened).
std::vector<juce::Rectangle<int>> newWindows(pid_t pid, const std::vector<juce::Rectangle<int>>& before)
{
    std::vector<juce::Rectangle<int>> fresh;
    for (const auto& r : desktopinput::viewableWindowBoundsOf(pid))
        if (std::find(before.begin(), before.end(), r) == before.end())
            fresh.push_back(r);
    return fresh;
}

int tallest(const std::vector<juce::Rectangle<int>>& windows)
{
    int h = 0;
    for (const auto& r : windows)
        h = std::max(h, r.getHeight());
    return h;
}
} // namespace

// A pad tone learned from its menu while learn mode is off, as a player does
// it: a right click on the cell opens the tone menu, "Aprender MIDI para este
// tom…" (chosen with the keys) opens learn mode waiting for a note for that
// tone, a note played on a JACK keyboard binds it; the tone's menu then shows
// the mapping with its detail line (input, channel, note), three lines more.
TEST_F(PadPanelRun, AToneLearnedFromItsMenuShowsItsMappingInTheMenu)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(padtest::makePadFolder(dataDir.getChildFile("Libraries").getChildFile("Pads"), 1.0));
    // An empty rack: the only sound a key can start is the pad's.
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, {}));
    tavreltest::JackMidiDevice keyboard("Teclado de Teste");
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);
    ::setenv("TAVRELDAW_QA_WINDOW", "1280x720", 1);
    RunningProgram program(dir / "tone-menu.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("id=jack:Teclado de Teste:out  -> LIGADA", 15000)) << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_TRUE(desktopinput::focusWindowOf(program.processId()));

    auto l = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(l.valid) << program.output();
    desktopinput::click(l.centreOnScreen(l.compute().nav[(size_t) mainlayout::navPad]));
    ASSERT_TRUE(program.waitForLine("PAD_CONTINUO: painel aberto", 5000)) << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    l = layoutonscreen::lastLayout(program.output());
    const auto r = l.compute();
    const auto panel = r.padPanelSize.withCentre(r.padPanelArea.getCentre()).constrainedWithin(r.padPanelArea);
    const auto cells = padpanellayout::compute(panel.getWidth(), panel.getHeight(), true);
    const auto cellA = l.toScreen(panel.getPosition() + cells.keyCells[9].getCentre().roundToInt());

    // The menu of a tone with no mapping; its first item learns the tone.
    auto windows = desktopinput::viewableWindowBoundsOf(program.processId());
    desktopinput::rightClick(cellA);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int plainMenu = tallest(newWindows(program.processId(), windows));
    ASSERT_GT(plainMenu, 0) << "no menu opened";
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("pad-menu-aprender.png")));
    desktopinput::pressKey(XK_Down);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    desktopinput::pressKey(XK_Return);
    ASSERT_TRUE(program.waitForLine("MIDI MAP: aguardando nota para Pad A", 5000)) << program.output();
    EXPECT_TRUE(program.output().contains("MIDI MAP: modo de aprendizado visual aberto sobre o console"));

    const auto noteMap = settingsDir.getChildFile("midi-note-map.xml");
    keyboard.play(out, 0x90, 60, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    keyboard.play(out, 0x80, 60, 0);
    EXPECT_TRUE(waitForFileText(noteMap, "note=\"60\"", 5000)) << noteMap.loadFileAsString() << "\n"
                                                               << program.output();
    l = layoutonscreen::lastLayout(program.output());
    desktopinput::click(l.centreOnScreen(l.compute().nav[(size_t) mainlayout::navMidi])); // "CONCLUIR MIDI"
    ASSERT_TRUE(program.waitForLine("NAV: Mapear MIDI concluido", 5000)) << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The same menu now names the note and, on its detail line, where it comes from.
    windows = desktopinput::viewableWindowBoundsOf(program.processId());
    desktopinput::rightClick(cellA);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int mappedMenu = tallest(newWindows(program.processId(), windows));
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("pad-menu-detalhe.png")));
    // "tecla atual", the detail line and "para remover" are three lines more.
    EXPECT_GT(mappedMenu, plainMenu + 30) << plainMenu << " " << mappedMenu;
    desktopinput::pressKey(XK_Escape);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The learned key plays the tone: the rack is empty, so what leaves the
    // program when the key goes down is the pad.
    EXPECT_TRUE(padpanelrun::silentWithin(5000, 500)) << "sound before the learned key\n" << program.output();
    {
        OutputListener listener;
        ASSERT_TRUE(listener.connect(10000));
        const double played = juce::Time::getMillisecondCounterHiRes();
        keyboard.play(out, 0x90, 60, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        keyboard.play(out, 0x80, 60, 0);
        EXPECT_GT(listener.waitForSound(8000), played) << "the learned key did not start the pad\n" << program.output();
    }
    program.closeMainWindow();
    EXPECT_TRUE(program.waitForExit(20000)) << program.output();
}
