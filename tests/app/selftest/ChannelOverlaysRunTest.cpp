#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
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

juce::Rectangle<int> overlaysRect(const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens(text, ",", {});
    if (parts.size() != 4)
        return {};
    return { parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue() };
}

juce::String overlaysLastLine(const juce::String& output, const juce::String& prefix)
{
    return output.fromLastOccurrenceOf(prefix, false, false).upToFirstOccurrenceOf("\n", false, false);
}

juce::String overlaysField(const juce::String& line, const juce::String& key)
{
    return line.fromFirstOccurrenceOf(key + "=", false, false).upToFirstOccurrenceOf(" ", false, false).trim();
}

int overlaysCount(const juce::String& text, const juce::String& fragment)
{
    int n = 0;
    for (int i = text.indexOf(fragment); i >= 0; i = text.indexOf(i + 1, fragment))
        ++n;
    return n;
}

bool overlaysWaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        pause(50);
    }
    return true;
}

// Waits for one more line with the fragment than there were `before`.
bool overlaysNewLine(RunningProgram& program, const juce::String& fragment, int before, int timeoutMs = 8000)
{
    return overlaysWaitUntil([&] { return overlaysCount(program.output(), fragment) > before; }, timeoutMs);
}

// A point of a component whose top left is `origin` on screen; the main
// component's scale stretches what lies inside.
juce::Point<int> overlaysOnScreen(const juce::String& output, juce::Point<int> origin, juce::Point<float> p)
{
    const auto scale = juce::jmax(0.5, layoutonscreen::lastLayout(output).scale);
    return origin + (p.toDouble() * scale).roundToInt();
}

juce::Point<int> overlaysOrigin(const juce::String& line)
{
    const auto o = overlaysField(line, "origin");
    return { o.upToFirstOccurrenceOf(",", false, false).getIntValue(),
             o.fromFirstOccurrenceOf(",", false, false).getIntValue() };
}

// A strip button of channel (1..14) in the editor's coordinates: "add" and
// "open" from the "TIMBRES_STRIPS:" line, "zona" and "limpar" from "TIMBRES_ACOES:".
juce::Rectangle<int> overlaysStripButton(const juce::String& output, int channel, const juce::String& which)
{
    const bool actions = which == "zona" || which == "limpar";
    const auto line = overlaysLastLine(output, actions ? "TIMBRES_ACOES:" : "TIMBRES_STRIPS:");
    juce::StringArray items;
    items.addTokens(line, " ", {});
    for (const auto& item : items)
        if (item.upToFirstOccurrenceOf(":", false, false).getIntValue() == channel)
            return overlaysRect(
                item.fromFirstOccurrenceOf(":" + which + "=", false, false).upToFirstOccurrenceOf(":", false, false));
    return {};
}

juce::Point<int> overlaysStripButtonOnScreen(RunningProgram& program, int channel, const juce::String& which)
{
    const auto output = program.output();
    const auto r = overlaysStripButton(output, channel, which);
    EXPECT_FALSE(r.isEmpty()) << which << " of " << channel << "\n" << overlaysLastLine(output, "TIMBRES_ACOES:");
    return overlaysOnScreen(output, overlaysOrigin(overlaysLastLine(output, "TIMBRES_LAYOUT: ")),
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
    const auto line = overlaysLastLine(output, "TIMBRES_LAYOUT: ");
    const auto card = overlaysRect(overlaysField(line, "card"));
    EXPECT_FALSE(card.isEmpty()) << line;
    return overlaysOnScreen(output, overlaysOrigin(line), card.getTopLeft().toFloat() + juce::Point<float>(12, 3));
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
    auto organ = std::make_unique<juce::XmlElement>("LAYER");
    organ->setAttribute("index", 0);
    organ->setAttribute("tavrelOrgan", 1);
    organ->setAttribute("organFamily", 0);
    layers.push_back(std::move(organ));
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
    ASSERT_TRUE(overlaysWaitUntil(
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
        const auto line = overlaysLastLine(output, "ZONA_LAYOUT: ");
        const auto origin = overlaysOrigin(line);
        const auto keys = overlaysRect(overlaysField(line, "teclado"));
        ASSERT_FALSE(keys.isEmpty()) << line;
        EXPECT_EQ(overlaysField(line, "teclas"), "21..108") << line;
        const float c4 = overlaysField(line, "c4").getFloatValue();
        const float white = overlaysField(line, "branca").getFloatValue();
        const float y = overlaysField(line, "base").getFloatValue() - 12.0f;
        ASSERT_GT(white, 4.0f) << line;
        // From the middle of C4 to well past the keyboard's right end.
        const auto from = overlaysOnScreen(output, origin, { c4 + white / 2, y });
        const auto to = overlaysOnScreen(output, origin, { (float) keys.getRight() + 80.0f, y });
        ASSERT_TRUE(desktopinput::pressAndHold(from, 400, to - from));
    }
    EXPECT_TRUE(program.waitForLine("TIMBRES: zona do canal 1 60..127", 5000)) << program.output();
    pause(400);
    overlaysShot("overlay-zona-arrastada.png");

    // "Stage": the stage-keyboard editor over the zone editor.
    int nordOpened = overlaysCount(program.output(), "TIMBRES: editor Nord aberto no canal");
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
    nordOpened = overlaysCount(program.output(), "TIMBRES: editor Nord aberto no canal");
    desktopinput::click(overlaysNavPoint(program, mainlayout::navStage));
    ASSERT_TRUE(overlaysNewLine(program, "TIMBRES: editor Nord aberto no canal", nordOpened)) << program.output();
    pause(500);
    overlaysShot("overlay-nord-sobre-orgao.png");
    const int nordClosed = overlaysCount(program.output(), "TIMBRES: editor Nord fechado");
    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(overlaysNewLine(program, "TIMBRES: editor Nord fechado", nordClosed)) << program.output();
    pause(300);
    EXPECT_FALSE(program.output().contains(organClosed));
    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(program.waitForLine(organClosed, 5000)) << program.output();
    pause(300);
    // Nothing open: Escape goes on to the window, which stops the pads and
    // recentres MIDI as before.
    int recentres = overlaysCount(program.output(), recentred);
    desktopinput::pressKey(XK_Escape);
    EXPECT_TRUE(overlaysNewLine(program, recentred, recentres, 15000)) << program.output();

    // The picker of channel 2 closes on Escape: the next Escape reaches the window.
    desktopinput::click(overlaysStripButtonOnScreen(program, 2, "add"));
    ASSERT_TRUE(overlaysWaitUntil(
        [&] { return overlaysLastLine(program.output(), "PICKER_LAYOUT: ").contains("canal=2"); }, 5000))
        << program.output();
    pause(500);
    overlaysShot("overlay-seletor.png");
    desktopinput::pressKey(XK_Escape);
    pause(500);
    // A press on the first strip's top margin gives the console the keyboard;
    // with the picker gone, Escape goes on to the window.
    recentres = overlaysCount(program.output(), recentred);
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
    EXPECT_TRUE(overlaysWaitUntil([&] { return !program.windowTitles().contains("Remover do canal 1"); }, 5000))
        << program.windowTitles().joinIntoString("|");
    pause(600);
    EXPECT_FALSE(overlaysStripButton(program.output(), 1, "open").isEmpty()) << "the organ was removed";
    EXPECT_FALSE(overlaysStripButton(program.output(), 1, "zona").isEmpty());

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* shot :
         { "overlay-zona.png", "overlay-zona-arrastada.png", "overlay-nord.png", "overlay-orgao.png",
           "overlay-nord-sobre-orgao.png", "overlay-seletor.png", "overlay-presets-sf2.png", "overlay-remover.png" })
        EXPECT_GT(desktopinput::screenshotFolder().getChildFile(shot).getSize(), 1000) << shot;
}
