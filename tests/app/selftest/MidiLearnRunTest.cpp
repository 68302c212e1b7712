#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "OutputListener.h"
#include "ProgramRun.h"
#include "SavedChain.h"
#include "pads/continuous/PadTestFolder.h"
#include "pads/ui/PadPanelLayout.h"
#include "shell/StageSafetyDock.h"
#include "support/JackMidiDevice.h"

#include <gtest/gtest.h>

#include <thread>

using namespace programrun;

namespace
{
using desktopinput::pause;

// The keyboard's JACK client, the program's name for its port and the source
// its learned routes carry.
constexpr const char* keyboardName = "Teclado de Teste";
const juce::String keyboardId = "jack:Teclado de Teste:out";
const juce::String routeSource = "midi:" + keyboardId;
constexpr int knobCc = 20;

// The centre of the console's master fader on screen, from the instrument
// editor's last "TIMBRES_LAYOUT:" line (its origin and the fader's place in it).
juce::Point<int> masterFaderOnScreen(RunningProgram& program)
{
    const auto output = program.output();
    const auto line =
        output.fromLastOccurrenceOf("TIMBRES_LAYOUT: ", false, false).upToFirstOccurrenceOf("\n", false, false);
    const auto field = [&](const char* key) {
        juce::StringArray parts;
        parts.addTokens(line.fromFirstOccurrenceOf(juce::String(key) + "=", false, false)
                            .upToFirstOccurrenceOf(" ", false, false)
                            .trim(),
                        ",", {});
        return parts;
    };
    const auto origin = field("origin"), master = field("master");
    EXPECT_EQ(origin.size(), 2) << line;
    EXPECT_EQ(master.size(), 4) << line;
    if (origin.size() != 2 || master.size() != 4)
        return {};
    const juce::Rectangle<int> fader(master[0].getIntValue(), master[1].getIntValue(), master[2].getIntValue(),
                                     master[3].getIntValue());
    // The origin is on screen already; the main component's scale stretches what lies inside.
    const auto scale = juce::jmax(0.5, layoutonscreen::lastLayout(output).scale);
    return juce::Point<int>(origin[0].getIntValue(), origin[1].getIntValue())
           + (fader.getCentre().toDouble() * scale).roundToInt();
}

juce::Point<int> navOnScreen(RunningProgram& program, mainlayout::NavButton button)
{
    const auto l = layoutonscreen::lastLayout(program.output());
    EXPECT_TRUE(l.valid) << program.output();
    const auto r = l.compute();
    EXPECT_TRUE(r.navShown[(size_t) button]) << button;
    return l.centreOnScreen(r.nav[(size_t) button]);
}

void learnScreenshot(const char* name)
{
    EXPECT_TRUE(desktopinput::saveScreenshot(
        desktopinput::screenshotFolder().getChildFile(juce::String("midi-learn-") + name + ".png")));
}

// The learn panel where the main window's layout puts it: its accent bar at
// the left edge (amber for the steps, green for a saved mapping) over the
// dark card; a picture of the panel alone.
void expectLearnPanelOnScreen(RunningProgram& program, const char* name, juce::Colour accent)
{
    const auto l = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(l.valid && l.input.visualLearnMode) << program.output();
    const auto panel = l.compute().midiLearnPanel;
    ASSERT_FALSE(panel.isEmpty());
    const auto onScreen = l.areaOnScreen(panel);
    const auto shot = desktopinput::screenshot();
    ASSERT_TRUE(shot.isValid());
    EXPECT_TRUE(desktopinput::savePng(shot.getClippedImage(onScreen),
                                      desktopinput::screenshotFolder().getChildFile(juce::String("midi-learn-") + name + ".png")));
    const auto bar = shot.getPixelAt(onScreen.getX() + 1, onScreen.getCentreY());
    const auto expected = juce::Colour(0xff21212a).interpolatedWith(accent, 0.85f);
    EXPECT_TRUE(std::abs(bar.getRed() - expected.getRed()) < 40 && std::abs(bar.getGreen() - expected.getGreen()) < 40
                && std::abs(bar.getBlue() - expected.getBlue()) < 40)
        << bar.toDisplayString(true) << " at " << onScreen.toString();
    const auto card = shot.getPixelAt(onScreen.getCentreX(), onScreen.getY() + 3);
    EXPECT_LT(card.getBrightness(), 0.25f) << card.toDisplayString(true);
}

// The learned route in the CC map file: the knob's source, channel and number
// bound to the master level (slot -1).
bool ccMapBindsKnobToMaster(const juce::File& ccMap)
{
    const auto root = juce::parseXML(ccMap);
    if (root == nullptr)
        return false;
    for (auto* e : root->getChildIterator())
        if (e->getStringAttribute("source") == routeSource && e->getIntAttribute("channel") == 1
            && e->getIntAttribute("cc") == knobCc && e->getIntAttribute("slot", -9) == -1
            && e->getStringAttribute("name").startsWith("Master"))
            return true;
    return false;
}
// The learned key in the note map file: the keyboard's note 60 on channel 1
// bound to PANIC (action 4).
bool noteMapBindsKeyToPanic(const juce::File& noteMap)
{
    const auto root = juce::parseXML(noteMap);
    if (root == nullptr)
        return false;
    for (auto* e : root->getChildIterator())
        if (e->getStringAttribute("source") == routeSource && e->getIntAttribute("channel") == 1
            && e->getIntAttribute("note") == 60 && e->getIntAttribute("action", -1) == 4)
            return true;
    return false;
}

using outputsilence::silentFor;
using outputsilence::silentWithin;
} // namespace

// Learn as a player does it with a keyboard on JACK: a real click on "Mapear
// MIDI", a real click on the master fader, a turn of the keyboard's knob, a
// click on "Mapear MIDI" to conclude. The binding is in the CC map file at
// once; after a restart the same knob drives the master level (picked up
// where the level stands), which the program keeps in its settings at quit.
TEST_F(ProgramRun, LearnedKnobOnAJackKeyboardDrivesTheMasterAfterARestart)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1600x900");
    tavreltest::JackMidiDevice keyboard(keyboardName);
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);
    const auto ccMap = settingsDir.getChildFile("midi-cc-map.xml");
    const auto knob = [&](int value) {
        keyboard.play(out, 0xB0, (std::uint8_t) knobCc, (std::uint8_t) value);
        pause(30); // one message per JACK cycle
    };
    const auto startProgram = [&](RunningProgram& program) {
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
        ASSERT_TRUE(program.waitForLine("console=1", 20000)) << program.output();
        ASSERT_TRUE(program.waitForLine("id=" + keyboardId + "  -> LIGADA", 15000)) << program.output();
        pause(2500); // the splash goes
    };
    const auto quit = [&](RunningProgram& program) {
        ASSERT_TRUE(program.closeMainWindow());
        ASSERT_TRUE(program.waitForExit(30000)) << program.output();
        expectCleanEnd(program, program.output());
    };

    {
        RunningProgram program(dir / "learn.txt");
        startProgram(program);
        if (HasFatalFailure())
            return;
        desktopinput::click(navOnScreen(program, mainlayout::navMidi));
        ASSERT_TRUE(program.waitForLine("MIDI MAP: modo de aprendizado visual aberto sobre o console", 5000))
            << program.output();
        pause(600); // the learn layout is in place
        learnScreenshot("armado");
        expectLearnPanelOnScreen(program, "painel", juce::Colour(0xffffb648));
        const auto fader = masterFaderOnScreen(program);
        desktopinput::click(fader);
        ASSERT_TRUE(program.waitForLine("MIDI MAP: controle selecionado: Master Volume (slot=-1 param=-1)", 5000))
            << fader.toString() << "\n"
            << program.output();
        knob(90);
        ASSERT_TRUE(
            program.waitForLine("MIDI MAP: aprendido controle 20 canal 1 de " + routeSource + " -> Master", 5000))
            << program.output();
        pause(400);
        learnScreenshot("aprendido");
        expectLearnPanelOnScreen(program, "painel-salvo", juce::Colour(0xff3ddc84));
        desktopinput::click(navOnScreen(program, mainlayout::navMidi)); // "CONCLUIR"
        ASSERT_TRUE(program.waitForLine("NAV: Mapear MIDI concluido", 5000)) << program.output();
        // Concluding saves the pair; the quit does not have to.
        EXPECT_TRUE(waitForFileText(ccMap, routeSource, 5000)) << ccMap.loadFileAsString();
        EXPECT_TRUE(ccMapBindsKnobToMaster(ccMap)) << ccMap.loadFileAsString();
        quit(program);
        if (HasFatalFailure())
            return;
    }
    EXPECT_TRUE(ccMapBindsKnobToMaster(ccMap)) << ccMap.loadFileAsString();

    {
        RunningProgram program(dir / "restart.txt");
        startProgram(program);
        if (HasFatalFailure())
            return;
        // Far from the level the knob waits; swept across it, the knob takes it.
        knob(0);
        EXPECT_TRUE(program.waitForLine("MIDI MAP: CC 20 canal 1 de " + routeSource + " -> Master", 5000))
            << program.output();
        for (int v = 0; v <= 127; v += 8)
            knob(v);
        knob(127);
        // The dispatch logs one line per status of a control every 1.5 s.
        pause(1600);
        knob(30);
        EXPECT_TRUE(program.waitForLine("valor=30  APLICADO", 5000)) << program.output();
        pause(600);
        learnScreenshot("depois-de-reiniciar");
        quit(program);
        if (HasFatalFailure())
            return;
    }
    // 30 of 127 on the master's -60 to +10 dB in 0.1 dB steps.
    const auto chain = juce::parseXML(settingsValue("chain"));
    ASSERT_NE(chain, nullptr) << settingsValue("chain");
    EXPECT_NEAR(chain->getDoubleAttribute("masterDb", 99.0), -60.0 + 30.0 / 127.0 * 70.0, 0.06)
        << settingsValue("chain");
}

// In visual learn mode a real click on the floating dock's PANIC runs the
// panic and makes PANIC the learn target: the next key played on the JACK
// keyboard is learned as PANIC (in the log and in the note map file).
TEST_F(ProgramRun, ClickOnTheDocksPanicInLearnModeLearnsTheNextKeyAsPanic)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1600x900");
    tavreltest::JackMidiDevice keyboard(keyboardName);
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(padtest::makePadFolder(dataDir.getChildFile("Libraries").getChildFile("Pads"), 6.0));
    // An empty rack: the key learned as PANIC sounds nothing of its own.
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, {}));
    RunningProgram program(dir / "learn-panic.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("console=1", 20000)) << program.output();
    ASSERT_TRUE(program.waitForLine("id=" + keyboardId + "  -> LIGADA", 15000)) << program.output();
    pause(2500); // the splash goes

    desktopinput::click(navOnScreen(program, mainlayout::navMidi));
    ASSERT_TRUE(program.waitForLine("MIDI MAP: modo de aprendizado visual aberto sobre o console", 5000))
        << program.output();
    pause(600); // the learn layout (and the dock's place in it) is in place
    const auto l = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(l.valid) << program.output();
    const auto r = l.compute();
    ASSERT_FALSE(r.safetyDock.isEmpty());
    const auto buttons =
        StageSafetyDock::layoutSafetyButtons({ 0, 0, r.safetyDock.getWidth(), r.safetyDock.getHeight() });
    desktopinput::click(l.centreOnScreen(buttons.panic + r.safetyDock.getPosition()));
    ASSERT_TRUE(program.waitForLine("PANIC: botao fixo", 5000)) << program.output();
    pause(300);

    keyboard.play(out, 0x90, 60, 100);
    pause(30);
    keyboard.play(out, 0x80, 60, 0);
    EXPECT_TRUE(program.waitForLine("MIDI MAP: aprendida nota 60 canal 1 de " + routeSource + " -> Panic", 5000))
        << program.output();
    desktopinput::click(navOnScreen(program, mainlayout::navMidi)); // "CONCLUIR"
    ASSERT_TRUE(program.waitForLine("NAV: Mapear MIDI concluido", 5000)) << program.output();
    const auto noteMap = settingsDir.getChildFile("midi-note-map.xml");
    EXPECT_TRUE(waitForFileText(noteMap, "note=\"60\"", 5000)) << noteMap.loadFileAsString();
    EXPECT_TRUE(noteMapBindsKeyToPanic(noteMap)) << noteMap.loadFileAsString();

    // The learned key is a PANIC the player can reach: with the continuous pad
    // sounding (a real click on its A cell), the key silences it.
    pause(500);
    auto pl = layoutonscreen::lastLayout(program.output());
    desktopinput::click(pl.centreOnScreen(pl.compute().nav[(size_t) mainlayout::navPad]));
    ASSERT_TRUE(program.waitForLine("PAD_CONTINUO: painel aberto", 5000)) << program.output();
    pause(500);
    pl = layoutonscreen::lastLayout(program.output());
    const auto pr = pl.compute();
    const auto padPanel = pr.padPanelSize.withCentre(pr.padPanelArea.getCentre()).constrainedWithin(pr.padPanelArea);
    const auto cells = padpanellayout::compute(padPanel.getWidth(), padPanel.getHeight(), true);
    {
        OutputListener listener;
        ASSERT_TRUE(listener.connect(10000));
        const double clicked = juce::Time::getMillisecondCounterHiRes();
        desktopinput::click(pl.toScreen(padPanel.getPosition() + cells.keyCells[9].getCentre().roundToInt()));
        ASSERT_GT(listener.waitForSound(8000), clicked) << "the pad was not heard\n" << program.output();
    }
    pause(1500);
    ASSERT_FALSE(silentFor(300)) << "the pad stopped by itself";
    keyboard.play(out, 0x90, 60, 100);
    pause(30);
    keyboard.play(out, 0x80, 60, 0);
    EXPECT_TRUE(silentWithin(5000, 700)) << "the learned PANIC key left the pad sounding\n" << program.output();
    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
}
