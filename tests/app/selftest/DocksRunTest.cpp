// The shell's docks and panels in the real program under real mouse clicks
// and MIDI from a JACK keyboard: the note monitor names the chord played on
// the program's MIDI input and lights its keys, its "Efeitos" button gives
// the bottom area back to the effects dock, the stage safety buttons act,
// the About panel opens from the brand and closes with "Fechar", and a stage
// toast tells of the audio interface stopping.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"
#include "shell/AboutPanel.h"
#include "shell/PerformanceDock.h"
#include "shell/StageSafetyDock.h"
#include "support/JackMidiDevice.h"

#include <gtest/gtest.h>

using namespace programrun;

namespace
{
using desktopinput::pause;

// How far a screen area leans to red over blue at its most (lit keys, amber chips).
int warmthOf(juce::Rectangle<int> screenArea)
{
    const auto image = desktopinput::screenshot();
    int best = -255;
    for (int y = screenArea.getY(); y < screenArea.getBottom(); ++y)
        for (int x = screenArea.getX(); x < screenArea.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            best = juce::jmax(best, (int) c.getRed() - (int) c.getBlue());
        }
    return best;
}

void play(tavreltest::JackMidiDevice& keyboard, int port, std::initializer_list<int> notes, bool on)
{
    for (int n : notes)
        keyboard.play(port, on ? 0x90 : 0x80, (std::uint8_t) n, on ? 100 : 0);
}
} // namespace

class DocksRun : public ProgramRunInWindow
{
protected:
    void startWithKeyboard(RunningProgram& program, tavreltest::JackMidiDevice& keyboard)
    {
        ASSERT_TRUE(keyboard.ok());
        port = keyboard.addOutput("out");
        ASSERT_GE(port, 0);
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
        ASSERT_TRUE(program.waitForLine("id=jack:Teclado de Docks:out  -> LIGADA", 15000)) << program.output();
        pause(2000);
    }
    int port = -1;
};

TEST_F(DocksRun, NotesDockNamesTheChordPlayedOnTheMidiInput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    tavreltest::JackMidiDevice keyboard("Teclado de Docks");
    RunningProgram program(dir / "notes.txt");
    startWithKeyboard(program, keyboard);
    if (HasFatalFailure())
        return;

    auto l = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(l.valid);
    auto r = l.compute();
    ASSERT_TRUE(r.desktopShell);
    ASSERT_TRUE(r.notesShown);
    // The notes button switches the bottom area to the note monitor.
    desktopinput::click(l.centreOnScreen(r.notesButton));
    pause(800);
    EXPECT_TRUE(desktopinput::saveShot("docks-1-monitor-de-notas"));

    const auto dock = PerformanceDock::layoutFor(r.bottomDock, true, true);
    const auto keyboardRect = PerformanceDock::keyboardIn(dock.keys);
    ASSERT_FALSE(keyboardRect.isEmpty());
    // E4 (a white key of C major), its lower half where no label is drawn.
    const auto e4 = PerformanceDock::keyRect(keyboardRect, 64).toNearestInt();
    const auto e4Face = l.areaOnScreen(e4.withTrimmedTop(e4.getHeight() / 2).withTrimmedBottom(6).reduced(2, 0));
    const int unlit = warmthOf(e4Face);
    EXPECT_LT(unlit, 40);

    play(keyboard, port, { 48, 64, 67 }, true); // C3 E4 G4
    ASSERT_TRUE(program.waitForLine("NOTAS: leitura C (Acorde)", 5000)) << program.output();
    pause(300);
    EXPECT_GT(warmthOf(e4Face), 80) << "the held E4 is not lit";
    EXPECT_TRUE(desktopinput::saveShot("docks-2-acorde-c"));
    play(keyboard, port, { 48, 64, 67 }, false);
    pause(600);

    // D7 over F#: named from its root, the bass after the slash.
    play(keyboard, port, { 54, 62, 69, 72 }, true);
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("NOTAS: leitura D7/F# (Inversão)"), 5000))
        << program.output();
    pause(300);
    EXPECT_TRUE(desktopinput::saveShot("docks-3-acorde-d7-f"));
    play(keyboard, port, { 54, 62, 69, 72 }, false);
    pause(600);

    // "Efeitos" gives the bottom area back to the effects dock, and the choice is kept.
    desktopinput::click(l.centreOnScreen(dock.effectsButton));
    pause(800);
    // Hidden, the monitor names nothing more.
    play(keyboard, port, { 57, 60, 64 }, true);
    pause(800);
    play(keyboard, port, { 57, 60, 64 }, false);
    EXPECT_EQ(programrun::occurrencesIn(program.output(), "NOTAS: leitura Am"), 0);
    EXPECT_TRUE(desktopinput::saveShot("docks-4-efeitos"));

    program.closeMainWindow();
    EXPECT_TRUE(program.waitForExit(30000)) << program.output();
    // The choice is kept for the next run.
    EXPECT_EQ(settingsValue("bottomDock"), "fx");
}

TEST_F(DocksRun, SafetyButtonsAndAboutPanel)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    tavreltest::JackMidiDevice keyboard("Teclado de Docks");
    RunningProgram program(dir / "panels.txt");
    startWithKeyboard(program, keyboard);
    if (HasFatalFailure())
        return;
    auto l = layoutonscreen::lastLayout(program.output());
    auto r = l.compute();
    ASSERT_TRUE(r.railMode);

    // The safety dock at the rail's foot: two stacked buttons.
    const auto buttons =
        StageSafetyDock::layoutSafetyButtons({ 0, 0, r.safetyDock.getWidth(), r.safetyDock.getHeight() });
    ASSERT_FALSE(buttons.release.isEmpty());
    desktopinput::click(l.centreOnScreen(buttons.release + r.safetyDock.getPosition()));
    EXPECT_TRUE(program.waitForLine("PANIC: notas soltas pelo botao fixo (Soltar notas)", 5000)) << program.output();
    desktopinput::click(l.centreOnScreen(buttons.panic + r.safetyDock.getPosition()));
    EXPECT_TRUE(program.waitForLine("PANIC: botao fixo", 5000)) << program.output();
    pause(400);
    EXPECT_TRUE(desktopinput::saveShot("docks-5-seguranca"));

    // The brand opens the About panel, centred in the content and scaled to fit.
    desktopinput::click(l.centreOnScreen(r.brand));
    pause(800);
    const float s = juce::jmin(juce::jmax(1, r.content.getWidth() - 8) / (float) AboutPanel::defaultWidth,
                               juce::jmax(1, r.content.getHeight() - 8) / (float) AboutPanel::defaultHeight, 1.0f);
    const int x = r.content.getX() + juce::jmax(2, (r.content.getWidth() - (int) (AboutPanel::defaultWidth * s)) / 2);
    const int y = r.content.getY() + juce::jmax(2, (r.content.getHeight() - (int) (AboutPanel::defaultHeight * s)) / 2);
    auto inPanel = [&](juce::Point<int> p) {
        return l.toScreen({ x + (int) ((float) p.x * s), y + (int) ((float) p.y * s) });
    };
    const auto cardColour = juce::Colour(0xff1b1f26);
    EXPECT_EQ(desktopinput::pixelAt(inPanel({ 28, 300 })), cardColour);
    EXPECT_TRUE(desktopinput::saveShot("docks-7-sobre"));
    const auto close = AboutPanel::layoutButtons({ 0, 0, AboutPanel::defaultWidth, AboutPanel::defaultHeight }).close;
    desktopinput::click(inPanel(close.getCentre()));
    pause(800);
    EXPECT_NE(desktopinput::pixelAt(inPanel({ 28, 300 })), cardColour);

    // The audio interface stops: the stage toast says so at the top of the
    // window, its amber-edged pill over the header for 2.6 seconds.
    const juce::Rectangle<int> toastTop(l.input.width / 2 - 20, 42, 40, 12);
    const int before = warmthOf(l.areaOnScreen(toastTop));
    jack->stop();
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("AVISO: Sem áudio"), 10000)) << program.output();
    pause(250);
    EXPECT_GT(warmthOf(l.areaOnScreen(toastTop)), before + 40) << "no toast at the top of the window";
    EXPECT_TRUE(desktopinput::saveShot("docks-8-aviso"));

    program.closeMainWindow();
    EXPECT_TRUE(program.waitForExit(30000)) << program.output();
}
