// Pictures of the docks and panels as they draw, left for review under the
// build folder (screenshots/), with a few pixels checked against their colours.
#include "shell/AboutPanel.h"
#include "shell/MoreSheet.h"
#include "shell/PerformanceDock.h"
#include "shell/StageSafetyDock.h"
#include "shell/StageToast.h"
#include "support/MessagePump.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

TEST(DockGallery, MoreSheetOverAWindow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TextButton a, b, c, d, e;
    const auto u8 = [](const char* t) { return juce::String::fromUTF8(t); };
    MoreSheet sheet({ { "navMidi", "Mapear MIDI", u8("Ligar botões do teclado às funções"), &a, true },
                      { "navLiveCam", "TavrelCam", u8("Câmera ao vivo"), &b, true },
                      { "navPlugins", "Plugins", "Instrumentos e efeitos instalados", &c, true },
                      { "navLibraries", "Bibliotecas", "Baixar e organizar timbres", &d, false },
                      { "navSpeaker", u8("Áudio e MIDI"), u8("Saída, latência e teclados"), &e, false } });
    // The sheet's left edge lies 8 pixels past the inset, here at 72. The inset goes in before the
    // bounds, so that a layout made on resizing already counts it.
    sheet.leftInset = 64;
    sheet.setBounds(0, 0, 1280, 720);
    juce::Image shot(juce::Image::ARGB, 1280, 720, true);
    {
        juce::Graphics g(shot);
        // The backing has to be opaque: black drawn at 0.55 over it then gives the same colour as
        // interpolatedWith does below, with 0x3a coming down to about 26. The pixel at (20, 20)
        // lies left of the sheet, in the inset strip, so the dimming has to reach there too.
        g.fillAll(juce::Colour(0xff3a3a44)); // the window under the sheet
        sheet.paintEntireComponent(g, false);
    }
    // Dimmed outside the sheet, the sheet's own colour inside.
    EXPECT_EQ(shot.getPixelAt(20, 20).getARGB(),
              juce::Colour(0xff3a3a44).interpolatedWith(juce::Colours::black, 0.55f).getARGB());
    // Four pixels above the bottom edge is bare sheet: with these five entries at this height the
    // last row ends at 549 and the sheet at 563.
    const auto sheetArea = sheet.getSheetArea();
    EXPECT_EQ(shot.getPixelAt(sheetArea.getX() + 20, sheetArea.getBottom() - 4).getARGB(), 0xff14141au);
    EXPECT_TRUE(tavreltest::writePng(shot, tavreltest::reviewShotFile("more-sheet.png")).existsAsFile());
}

TEST(DockGallery, SafetyDockToastAndPanels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component board;
    board.setSize(900, 640);
    StageSafetyDock wide, stacked;
    wide.setBounds(20, 20, 220, 44);
    stacked.uiScale = 0.7;
    stacked.setBounds(260, 20, 120, 94);
    StageToast toast;
    board.addAndMakeVisible(wide);
    board.addAndMakeVisible(stacked);
    // Added hidden; showScaledNotice below makes it visible, and a snapshot leaves out hidden
    // children.
    board.addChildComponent(toast);
    showScaledNotice(toast, juce::String::fromUTF8("Áudio em 48000 Hz (o driver tinha aberto em 44100 Hz)"),
                     { 400, 20, 480, 200 }, 0.8f);
    AboutPanel about;
    about.getProperties().set("tavrelDesktopShell", false); // the plain drawing
    about.setTopLeftPosition(20, 120);
    board.addAndMakeVisible(about);
    // The snapshot starts at the board's origin at scale 1, so the children's bounds serve as
    // pixel positions in the checks.
    const auto shot = board.createComponentSnapshot(board.getLocalBounds(), false);
    // The toast's pill: dark fill inside an amber edge.
    const auto t = toast.getBounds();
    EXPECT_EQ(shot.getPixelAt(t.getX() + t.getHeight() / 2, t.getY() + 4).getARGB(), 0xff1c1c24u);
    // The plain About card.
    EXPECT_EQ(shot.getPixelAt(about.getX() + 28, about.getY() + 300).getARGB(), 0xff14141au);
    EXPECT_TRUE(tavreltest::writePng(shot, tavreltest::reviewShotFile("safety-dock-toast-about.png")).existsAsFile());
}

TEST(DockGallery, NoteMonitorWithAHeldChord)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ASSERT_TRUE(tavreltest::ensureDisplay());
    auto state = makePianoVisualState();
    PerformanceDock dock(state);
    // Empty callbacks are enough to get both buttons, since the dock gives a button room only when
    // its callback is set.
    dock.onOpenStage = [] {};
    dock.onOpenEffects = [] {};
    dock.setBounds(0, 0, 1280, 76);
    dock.addToDesktop(0);
    dock.setVisible(true);
    // The pedal goes down before the release of 45, so that note rings on and counts as the fifth
    // beside the four held ones.
    state->noteEvent(juce::MidiMessage::controllerEvent(1, 64, 127));
    for (int n : { 45, 60, 64, 67, 71 })
        state->noteEvent(juce::MidiMessage::noteOn(1, n, (juce::uint8) 100));
    state->noteEvent(juce::MidiMessage::noteOff(1, 45));
    // Time is handed to tick() by the test: twelve ticks 16 ms apart let the chord settle before
    // its name is read.
    double now = 1000.0;
    for (int i = 0; i < 12; ++i)
        dock.tick(now += 16.0);
    EXPECT_EQ(dock.getReading().name, "Am9"); // A C E G B, the A sustained in the bass
    EXPECT_EQ(dock.getSoundingCount(), 5);
    const auto shot = dock.createComponentSnapshot(dock.getLocalBounds(), false);
    EXPECT_EQ(shot.getPixelAt(2, 40).getARGB(), 0xff0f0f13u);
    EXPECT_TRUE(tavreltest::writePng(shot, tavreltest::reviewShotFile("note-monitor.png")).existsAsFile());
    dock.removeFromDesktop();
}
