#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "OutputLines.h"
#include "ProgramRun.h"
#include "SavedChain.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <functional>
#include <map>

using namespace programrun;

namespace overlaysrun
{
using desktopinput::pause;

// Waits for one more line with the fragment than there were `before`.
bool overlaysNewLine(RunningProgram& program, const juce::String& fragment, int before, int timeoutMs = 8000)
{
    return outputlines::waitUntil([&] { return outputlines::countOf(program.output(), fragment) > before; }, timeoutMs);
}

// A strip button of channel (1..14) in the editor's coordinates: "add" and
// "open" from the "TIMBRES_STRIPS:" line, "zona" and "limpar" from "TIMBRES_ACOES:".
juce::Rectangle<int> overlaysStripButton(const juce::String& output, int channel, const juce::String& which)
{
    const bool actions = which == "zona" || which == "limpar";
    const auto line = outputlines::lastLine(output, actions ? "TIMBRES_ACOES:" : "TIMBRES_STRIPS:");
    juce::StringArray items;
    items.addTokens(line, " ", {});
    for (const auto& item : items)
        if (item.upToFirstOccurrenceOf(":", false, false).getIntValue() == channel)
            return outputlines::rect(
                item.fromFirstOccurrenceOf(":" + which + "=", false, false).upToFirstOccurrenceOf(":", false, false));
    return {};
}

juce::Point<int> overlaysStripButtonOnScreen(RunningProgram& program, int channel, const juce::String& which)
{
    const auto output = program.output();
    const auto r = overlaysStripButton(output, channel, which);
    EXPECT_FALSE(r.isEmpty()) << which << " of " << channel << "\n" << outputlines::lastLine(output, "TIMBRES_ACOES:");
    return outputlines::onScreen(output, outputlines::originOf(outputlines::lastLine(output, "TIMBRES_LAYOUT: ")),
                                 r.getCentre().toFloat());
}

juce::Point<int> overlaysNavPoint(RunningProgram& program, mainlayout::NavButton button)
{
    const auto l = layoutonscreen::lastLayout(program.output());
    EXPECT_TRUE(l.valid);
    const auto r = mainlayout::compute(l.input);
    EXPECT_TRUE(r.navShown[(size_t) button]) << button;
    return l.centreOnScreen(r.nav[(size_t) button]);
}

// The top margin of the first shown strip's card, where a press only selects it.
juce::Point<int> overlaysCardMargin(RunningProgram& program)
{
    const auto output = program.output();
    const auto line = outputlines::lastLine(output, "TIMBRES_LAYOUT: ");
    const auto card = outputlines::rect(outputlines::field(line, "card"));
    EXPECT_FALSE(card.isEmpty()) << line;
    return outputlines::onScreen(output, outputlines::originOf(line),
                                 card.getTopLeft().toFloat() + juce::Point<float>(12, 3));
}

void overlaysShot(const char* name)
{
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile(name)));
}
} // namespace overlaysrun

using namespace overlaysrun;
using ChannelOverlaysRun = ProgramRun;

// The real program with an organ on channel 1 and a SoundFont on channel 3,
// driven by real clicks, a drag and keys through the X server: channel 1's
// zone button opens the key zone editor, where a drag from C4 past the
// keyboard's right end sets the zone C4..G9; the navigation's "Stage" opens
// the stage-keyboard editor over it; Escape closes the stage-keyboard editor
// (its own key), then, from the console, the zone editor; "Abrir" on the
// organ opens the organ editor, "Stage" again over it, and Escape closes them
// in the same order, and once nothing is open Escape reaches the window, which
// stops and recentres as ever; the picker closes on Escape; "Abrir" on the SoundFont opens its
// presets; the clear button asks first, and Return cancels. A screenshot of
// every view.
TEST_F(ChannelOverlaysRun, EachViewOpensAndClosesUnderRealInput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    const auto font = dataDir.getChildFile("SoundFonts/TimGM6mb.sf2");
    ASSERT_TRUE(font.getParentDirectory().createDirectory());
    ASSERT_TRUE(timGm.copyFileTo(font));
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    layers.push_back(savedchain::organLayer());
    auto soundFont = std::make_unique<juce::XmlElement>("LAYER");
    soundFont->setAttribute("index", 2);
    soundFont->setAttribute("soundFont", 1);
    soundFont->setAttribute("sfPath", font.getFullPathName());
    soundFont->setAttribute("sfPreset", 0);
    layers.push_back(std::move(soundFont));
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(layers)));
    // Narrower than 860 px, where the strips carry their zone buttons, and tall
    // enough for the strips' feet, where their other buttons lie.
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "840x960");

    RunningProgram program(dir / "overlays-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_ACOES:", 20000)) << program.output();
    ASSERT_TRUE(outputlines::waitUntil(
        [&] {
            const auto out = program.output();
            return !overlaysStripButton(out, 1, "open").isEmpty() && !overlaysStripButton(out, 1, "zona").isEmpty()
                   && !overlaysStripButton(out, 3, "open").isEmpty();
        },
        20000))
        << program.output();
    pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());
    const auto organClosed = juce::String::fromUTF8("TIMBRES: editor do \xc3\xb3rg\xc3\xa3o fechado");
    const juce::String recentred = "MIDI SAFETY: transporte recentralizado";

    // The zone editor of channel 1, from its strip's zone button.
    desktopinput::click(overlaysStripButtonOnScreen(program, 1, "zona"));
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor de zona aberto no canal 1", 5000)) << program.output();
    ASSERT_TRUE(program.waitForLine("ZONA_LAYOUT: ", 5000)) << program.output();
    pause(500);
    overlaysShot("overlay-zona.png");
    {
        const auto output = program.output();
        const auto line = outputlines::lastLine(output, "ZONA_LAYOUT: ");
        const auto origin = outputlines::originOf(line);
        const auto keys = outputlines::rect(outputlines::field(line, "teclado"));
        ASSERT_FALSE(keys.isEmpty()) << line;
        EXPECT_EQ(outputlines::field(line, "teclas"), "21..108") << line;
        const float c4 = outputlines::field(line, "c4").getFloatValue();
        const float white = outputlines::field(line, "branca").getFloatValue();
        const float y = outputlines::field(line, "base").getFloatValue() - 12.0f;
        ASSERT_GT(white, 4.0f) << line;
        // From the middle of C4 to well past the keyboard's right end.
        const auto from = outputlines::onScreen(output, origin, juce::Point<float>(c4 + white / 2, y));
        const auto to = outputlines::onScreen(output, origin, juce::Point<float>((float) keys.getRight() + 80.0f, y));
        ASSERT_TRUE(desktopinput::pressAndHold(from, 400, to - from));
    }
    EXPECT_TRUE(program.waitForLine("TIMBRES: zona do canal 1 60..127", 5000)) << program.output();
    pause(400);
    overlaysShot("overlay-zona-arrastada.png");

    // "Stage": the stage-keyboard editor over the zone editor.
    int nordOpened = outputlines::countOf(program.output(), "TIMBRES: editor Nord aberto no canal");
    desktopinput::click(overlaysNavPoint(program, mainlayout::navStage));
    ASSERT_TRUE(overlaysNewLine(program, "TIMBRES: editor Nord aberto no canal", nordOpened)) << program.output();
    pause(500);
    overlaysShot("overlay-nord.png");
    // Escape: the stage-keyboard editor holds the keyboard and closes; the zone editor stays.
    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord fechado", 5000)) << program.output();
    pause(300);
    EXPECT_FALSE(program.output().contains("TIMBRES: editor de zona fechado"));
    // The keyboard is back with the console: Escape there closes the zone editor.
    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor de zona fechado", 5000)) << program.output();
    pause(400);

    // "Abrir" on the organ: its editor; "Stage" over it; Escape closes them in turn.
    desktopinput::click(overlaysStripButtonOnScreen(program, 1, "open"));
    ASSERT_TRUE(
        program.waitForLine(juce::String::fromUTF8("TIMBRES: editor do \xc3\xb3rg\xc3\xa3o aberto no canal 1"), 5000))
        << program.output();
    pause(500);
    overlaysShot("overlay-orgao.png");
    nordOpened = outputlines::countOf(program.output(), "TIMBRES: editor Nord aberto no canal");
    desktopinput::click(overlaysNavPoint(program, mainlayout::navStage));
    ASSERT_TRUE(overlaysNewLine(program, "TIMBRES: editor Nord aberto no canal", nordOpened)) << program.output();
    pause(500);
    overlaysShot("overlay-nord-sobre-orgao.png");
    const int nordClosed = outputlines::countOf(program.output(), "TIMBRES: editor Nord fechado");
    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(overlaysNewLine(program, "TIMBRES: editor Nord fechado", nordClosed)) << program.output();
    pause(300);
    EXPECT_FALSE(program.output().contains(organClosed));
    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(program.waitForLine(organClosed, 5000)) << program.output();
    pause(300);
    // Nothing open: Escape goes on to the window, which stops the pads and
    // recentres MIDI as before.
    int recentres = outputlines::countOf(program.output(), recentred);
    desktopinput::pressKey(XK_Escape);
    EXPECT_TRUE(overlaysNewLine(program, recentred, recentres, 15000)) << program.output();

    // The picker of channel 2 closes on Escape: the next Escape reaches the window.
    desktopinput::click(overlaysStripButtonOnScreen(program, 2, "add"));
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return outputlines::lastLine(program.output(), "PICKER_LAYOUT: ").contains("canal=2"); }, 5000))
        << program.output();
    pause(500);
    overlaysShot("overlay-seletor.png");
    desktopinput::pressKey(XK_Escape);
    pause(500);
    // A press on the first strip's top margin gives the console the keyboard;
    // with the picker gone, Escape goes on to the window.
    recentres = outputlines::countOf(program.output(), recentred);
    desktopinput::click(overlaysCardMargin(program));
    pause(300);
    desktopinput::pressKey(XK_Escape);
    EXPECT_TRUE(overlaysNewLine(program, recentred, recentres, 15000)) << program.output();

    // "Abrir" on the SoundFont: the bank's presets.
    desktopinput::click(overlaysStripButtonOnScreen(program, 3, "open"));
    ASSERT_TRUE(program.waitForLine("SF2: presets do canal 3 abertos", 5000)) << program.output();
    pause(500);
    overlaysShot("overlay-presets-sf2.png");
    desktopinput::pressKey(XK_Escape);
    pause(400);

    // The clear button asks first; Return answers "Cancelar" and the organ stays.
    desktopinput::click(overlaysStripButtonOnScreen(program, 1, "limpar"));
    ASSERT_TRUE(program.waitForWindowTitle("Remover do canal 1", 5000)) << program.windowTitles().joinIntoString("|");
    pause(400);
    overlaysShot("overlay-remover.png");
    desktopinput::pressKey(XK_Return);
    EXPECT_TRUE(outputlines::waitUntil([&] { return !program.windowTitles().contains("Remover do canal 1"); }, 5000))
        << program.windowTitles().joinIntoString("|");
    pause(600);
    EXPECT_FALSE(overlaysStripButton(program.output(), 1, "open").isEmpty()) << "the organ was removed";
    EXPECT_FALSE(overlaysStripButton(program.output(), 1, "zona").isEmpty());

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    // The zone dragged on channel 1 is the organ's range in the chain the quit
    // kept: from C4 up.
    {
        const auto engine = savedchain::savedEngineState(settingsDir);
        ASSERT_NE(engine, nullptr) << settingsValue("chain");
        const juce::XmlElement* organLayer = nullptr;
        for (auto* layer : engine->getChildWithTagNameIterator("LAYER"))
            if (layer->getIntAttribute("index", -1) == 0)
                organLayer = layer;
        ASSERT_NE(organLayer, nullptr) << engine->toString();
        EXPECT_EQ(organLayer->getIntAttribute("noteLo", -1), 60) << "the dragged zone was not kept";
        EXPECT_EQ(organLayer->getIntAttribute("noteHi", 127), 127); // kept only below the top
    }
    for (auto* shot :
         { "overlay-zona.png", "overlay-zona-arrastada.png", "overlay-nord.png", "overlay-orgao.png",
           "overlay-nord-sobre-orgao.png", "overlay-seletor.png", "overlay-presets-sf2.png", "overlay-remover.png" })
        EXPECT_GT(desktopinput::screenshotFolder().getChildFile(shot).getSize(), 1000) << shot;
}
