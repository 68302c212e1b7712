// The drawn stage-keyboard panel in the real program: a channel restored with
// a stage-keyboard piano, the "Stage" button of the navigation opens its
// editor, and real clicks on the drawn keybed are heard at the program's
// output. A key latched with the right button sounds until the editor closes
// (Escape), and is silent after it. Screenshots of the panel are left for review.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "OutputLines.h"
#include "OutputListener.h"
#include "ProgramRun.h"
#include "SavedChain.h"
#include "nord/engine/BundleTestWriter.h"
#include "nord/engine/NpnoTestWriter.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/panel/PanelControlTable.h"
#include "support/JackMidiDevice.h"
#include "pads/continuous/PadTestFolder.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>

using namespace programrun;

namespace nordpanelrun
{
using desktopinput::pause;

// The engine's piano on channel 1 at the next start: a piano file whose keys
// all play a loud C4 sine for six seconds.
bool savePianoChain(const juce::File& settingsDir, const juce::File& piano)
{
    auto file = nordtest::sineKeyPiano("Grand A", 3000.0, 6.0);
    file.identifier = 0xB0A1;
    const auto bytes = file.bytes();
    if (!piano.getParentDirectory().createDirectory() || !piano.replaceWithData(bytes.data(), bytes.size()))
        return false;
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    auto layer = std::make_unique<juce::XmlElement>("LAYER");
    layer->setAttribute("index", 0);
    layer->setAttribute("nordEngine", 1);
    layer->setAttribute("nordPath", piano.getFullPathName());
    layers.push_back(std::move(layer));
    return savedchain::saveEngineChain(settingsDir, std::move(layers));
}

// The screen point of a panel point (design units), from the editor's last
// "NORD_PAINEL:" line: its origin and the panel's rectangle in the canvas.
juce::Point<int> panelPointOnScreen(const juce::String& output, juce::Point<float> design)
{
    const auto line = outputlines::lastLine(output, "NORD_PAINEL: ");
    juce::StringArray r;
    r.addTokens(outputlines::field(line, "painel"), ",", {});
    EXPECT_EQ(r.size(), 4) << line;
    if (r.size() != 4)
        return {};
    const float x = r[0].getFloatValue(), y = r[1].getFloatValue(), w = r[2].getFloatValue();
    EXPECT_GT(w, 100.0f) << line;
    const float e = w / 2130.0f;
    return outputlines::onScreen(output, outputlines::originOf(line),
                                 juce::Point<float>(x + (design.x - 21.0f) * e, y + (design.y - 97.0f) * e));
}

// A white key's middle near the front of the keybed, where the key is drawn.
juce::Point<float> whiteKeyFront(int whiteKey)
{
    const auto edge = [](int n) {
        const double f = n;
        return 0.00069 * f * f * f - 0.04656 * f * f + 39.47275 * f + 117.1782;
    };
    const float y = 580.0f;
    const float middle = (float) (edge(whiteKey - 1) + edge(whiteKey)) / 2.0f;
    return { (middle - 1086.0f) * ((y - 560.0f) * 1.414e-4f + 1.0f) + 1086.0f, y };
}

// The centre on screen of a strip button of channel (1..14), from the editor's
// last "TIMBRES_STRIPS:" line ("add" or "open").
juce::Point<int> stripButtonOnScreen(const juce::String& output, int channel, const juce::String& which)
{
    const auto line = outputlines::lastLine(output, "TIMBRES_STRIPS:");
    juce::StringArray items;
    items.addTokens(line, " ", {});
    juce::Rectangle<int> r;
    for (const auto& item : items)
        if (item.upToFirstOccurrenceOf(":", false, false).getIntValue() == channel)
            r = outputlines::rect(
                item.fromFirstOccurrenceOf(":" + which + "=", false, false).upToFirstOccurrenceOf(":", false, false));
    EXPECT_FALSE(r.isEmpty()) << which << " of channel " << channel << "\n" << line;
    return outputlines::onScreen(output, outputlines::originOf(outputlines::lastLine(output, "TIMBRES_LAYOUT: ")),
                                 r.getCentre().toFloat());
}

// The centre on screen of one of the editor overlay's buttons, from its last
// "NORD_BARRA:" line ("console", "fullnord", "mesa", "organ").
juce::Point<int> overlayButtonOnScreen(const juce::String& output, const juce::String& which)
{
    const auto line = outputlines::lastLine(output, "NORD_BARRA: ");
    const auto r = outputlines::rect(outputlines::field(line, which));
    EXPECT_FALSE(r.isEmpty()) << which << " is not shown\n" << line;
    return outputlines::onScreen(output, outputlines::originOf(line), r.getCentre().toFloat());
}

// Waits for an overlay layout line in the given view ("estudio", "console", "full")
// after the `before`-th such line.
bool overlayViewAfter(RunningProgram& program, int before, const juce::String& view)
{
    return outputlines::waitUntil(
        [&] {
            const auto output = program.output();
            return outputlines::countOf(output, "NORD_BARRA: ") > before
                   && outputlines::field(outputlines::lastLine(output, "NORD_BARRA: "), "modo") == view;
        },
        5000);
}
} // namespace nordpanelrun

class NordPanelRun : public ProgramRunInWindow
{};

TEST_F(NordPanelRun, KeybedClicksAreHeardAndALatchedKeyEndsWhenTheEditorCloses)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "nord-panel-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_LAYOUT: origin=", 20000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());
    {
        OutputListener quiet;
        ASSERT_TRUE(quiet.connect(10000));
        EXPECT_EQ(quiet.waitForSound(600), 0.0) << "sound before any key";
    }

    // "Stage": the editor of the channel with the stage-keyboard piano, its panel drawn.
    const auto layout = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(layout.valid) << program.output();
    const auto nav = mainlayout::compute(layout.input);
    ASSERT_TRUE(nav.navShown[(size_t) mainlayout::navStage]);
    desktopinput::click(layout.centreOnScreen(nav.nav[(size_t) mainlayout::navStage]));
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)) << program.output();
    ASSERT_TRUE(program.waitForLine("NORD_PAINEL: ", 5000)) << program.output();
    desktopinput::pause(600);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-painel.png")));

    // A click held on C4 of the drawn keybed plays it.
    {
        OutputListener listener;
        ASSERT_TRUE(listener.connect(10000));
        const auto c4 = nordpanelrun::panelPointOnScreen(program.output(), nordpanelrun::whiteKeyFront(23));
        ASSERT_NE(c4, juce::Point<int>());
        const double pressed = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE(desktopinput::pressAndHold(c4, 700));
        EXPECT_GT(listener.waitForSound(3000), pressed) << "the key on the panel was not heard\n" << program.output();
    }
    desktopinput::pause(1500); // the key's release fades

    // The right button latches E4: it sounds after the button is let go...
    {
        OutputListener listener;
        ASSERT_TRUE(listener.connect(10000));
        const double pressed = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE(desktopinput::rightClick(
            nordpanelrun::panelPointOnScreen(program.output(), nordpanelrun::whiteKeyFront(25))));
        EXPECT_GT(listener.waitForSound(2000), pressed) << "the latched key was not heard";
    }
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-painel-tecla-presa.png")));
    // ...and Escape closes the editor, which lets it go: silence follows well
    // before the key's six seconds would end.
    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord fechado", 5000)) << program.output();
    desktopinput::pause(500);
    {
        OutputListener listener;
        ASSERT_TRUE(listener.connect(10000));
        EXPECT_EQ(listener.waitForSound(700), 0.0) << "the latched key still sounds after the editor closed";
    }

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* shot : { "nord-painel.png", "nord-painel-tecla-presa.png" })
        EXPECT_GT(shots.getChildFile(shot).getSize(), 1000) << shot;
}

// The stage-keyboard editor overlay in the real program, driven by real clicks
// and keys: "Abrir" on the channel with the stage-keyboard piano opens it over
// the instrument editor in the Studio view; "Console" switches to the whole
// panel and back ("Estúdio"); the ORGAN tab shows the organ's cards; "Full
// Nord" shows the panel alone and the first Escape only leaves it, the second
// closes the overlay; opened again, "← Mesa" closes it. A screenshot of each view.
TEST_F(NordPanelRun, EditorOverlayOpensSwitchesViewsAndClosesUnderRealInput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();
    auto shot = [&shots](const char* name) {
        desktopinput::pause(500);
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile(name))) << name;
    };

    RunningProgram program(dir / "nord-editor-overlay-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());

    // "Abrir" on channel 1: the overlay over the instrument editor, Studio view.
    desktopinput::click(nordpanelrun::stripButtonOnScreen(program.output(), 1, "open"));
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)) << program.output();
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, 0, "estudio")) << program.output();
    shot("nord-editor-estudio.png");

    // "Console": the whole panel; again ("Estúdio"): back to the Studio view.
    int layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "console"));
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, layouts, "console")) << program.output();
    shot("nord-editor-console.png");
    layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "console"));
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, layouts, "estudio")) << program.output();

    // The ORGAN tab of the Studio view.
    layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "organ"));
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, layouts, "estudio")) << program.output();
    shot("nord-editor-estudio-organ.png");

    // "Full Nord", then Escape leaves it and keeps the overlay; Escape again closes it.
    layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "fullnord"));
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, layouts, "full")) << program.output();
    shot("nord-editor-full-nord.png");
    layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, layouts, "estudio")) << program.output();
    desktopinput::pause(400);
    EXPECT_FALSE(program.output().contains("TIMBRES: editor Nord fechado")) << program.output();
    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord fechado", 5000)) << program.output();

    // Opened again from the instrument editor, "← Mesa" closes it.
    const int opened = outputlines::countOf(program.output(), "TIMBRES: editor Nord aberto no canal 1");
    layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
    desktopinput::pause(400);
    desktopinput::click(nordpanelrun::stripButtonOnScreen(program.output(), 1, "open"));
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return outputlines::countOf(program.output(), "TIMBRES: editor Nord aberto no canal 1") > opened; },
        8000))
        << program.output();
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, layouts, "estudio")) << program.output();
    const int closed = outputlines::countOf(program.output(), "TIMBRES: editor Nord fechado");
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "mesa"));
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return outputlines::countOf(program.output(), "TIMBRES: editor Nord fechado") > closed; }, 5000))
        << program.output();

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* name : { "nord-editor-estudio.png", "nord-editor-console.png", "nord-editor-estudio-organ.png",
                        "nord-editor-full-nord.png" })
        EXPECT_GT(shots.getChildFile(name).getSize(), 1000) << name;
}

namespace nordpanelrun
{
// A program file as far as the program memory reads it: the "CBIN" header
// (the variant without a CRC trailer) with its type tag, bank and position.
bool writeProgramHeader(const juce::File& file, int bank, int position)
{
    std::vector<std::uint8_t> bytes(64, 0);
    std::memcpy(bytes.data(), "CBIN", 4);
    bytes[4] = 1;
    std::memcpy(bytes.data() + 8, "ns4p", 4);
    bytes[12] = (std::uint8_t) bank;
    bytes[14] = (std::uint8_t) position;
    return file.getParentDirectory().createDirectory() && file.replaceWithData(bytes.data(), bytes.size());
}
} // namespace nordpanelrun

// The programs menu and the memory panel in the real program: with three
// programs in the stage-keyboard folder, a click on "Programas A–H ▾" opens the
// menu; the cursor keys and Return choose "Programas da memória e backup…" (after
// "Bancos A–H" and "Catálogo Nord"), and the memory panel covers the overlay
// with the three programs. A screenshot of the menu and of the panel.
TEST_F(NordPanelRun, ProgramsMenuOpensTheMemoryPanelUnderRealInput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    ASSERT_TRUE(nordpanelrun::writeProgramHeader(dataDir.getChildFile("Nord/Bank A/Hino.ns4p"), 0, 0));
    ASSERT_TRUE(nordpanelrun::writeProgramHeader(dataDir.getChildFile("Nord/Bank A/Gloria.ns4p"), 0, 1));
    ASSERT_TRUE(nordpanelrun::writeProgramHeader(dataDir.getChildFile("Nord/Bank C/Paz.ns4p"), 2, 0));
    const auto shots = desktopinput::screenshotFolder();
    auto shot = [&shots](const char* name) {
        desktopinput::pause(500);
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile(name))) << name;
    };

    RunningProgram program(dir / "nord-programs-menu-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());

    desktopinput::click(nordpanelrun::stripButtonOnScreen(program.output(), 1, "open"));
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)) << program.output();
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, 0, "estudio")) << program.output();

    // "Programas A–H ▾": its menu is one more window of the program.
    const auto windowsBefore = desktopinput::viewableWindowBoundsOf(program.processId()).size();
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "programas"));
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return desktopinput::viewableWindowBoundsOf(program.processId()).size() > windowsBefore; }, 5000));
    shot("nord-programas-menu.png");

    for (int i = 0; i < 3; ++i)
    {
        desktopinput::pressKey(XK_Down);
        desktopinput::pause(150);
    }
    desktopinput::pressKey(XK_Return);
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("NORD: painel da memória aberto (3 programas)"), 5000))
        << program.output();
    shot("nord-memoria-do-overlay.png");

    // In the panel: a click on "Hino" (bank A, first place) and on "Tirar da
    // memória" take it out (the removed list on disk names it); "Desfazer"
    // puts it back.
    const auto removedList = dataDir.getChildFile("Nord/nord_memoria_removidos.txt");
    auto removedCount = [&] {
        juce::StringArray lines;
        lines.addLines(removedList.loadFileAsString());
        lines.removeEmptyStrings();
        int keys = 0;
        for (const auto& l : lines)
            keys += l.startsWith("#") ? 0 : 1; // the file's own heading
        return keys;
    };
    // A place or button of the panel on screen, from its last "NORD_MEMORIA:" line.
    auto panelItem = [&program](const char* which) {
        const auto line = outputlines::lastLine(program.output(), "NORD_MEMORIA: ");
        const auto r = outputlines::rect(outputlines::field(line, which));
        EXPECT_FALSE(r.isEmpty()) << which << "\n" << line;
        return outputlines::onScreen(program.output(), outputlines::originOf(line), r.getCentre().toFloat());
    };
    desktopinput::click(panelItem("lugar1"));
    desktopinput::pause(300);
    desktopinput::click(panelItem("tirar"));
    ASSERT_TRUE(outputlines::waitUntil([&] { return removedCount() == 1; }, 5000)) << removedList.loadFileAsString();
    EXPECT_TRUE(removedList.loadFileAsString().contains("Hino.ns4p")) << removedList.loadFileAsString();
    shot("nord-memoria-tirado.png");
    desktopinput::click(panelItem("desfazer"));
    ASSERT_TRUE(outputlines::waitUntil([&] { return removedCount() == 0; }, 5000)) << removedList.loadFileAsString();
    shot("nord-memoria-desfeito.png");

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* name : { "nord-programas-menu.png", "nord-memoria-do-overlay.png", "nord-memoria-tirado.png",
                        "nord-memoria-desfeito.png" })
        EXPECT_GT(shots.getChildFile(name).getSize(), 1000) << name;
}

namespace nordpanelrun
{
// The centre on screen of an item of the Full Nord strip, from the overlay's
// last "NORD_FAIXA:" line ("mesa", "panic", "ver", "fullnord", "programas" ...).
juce::Point<int> stripItemOnScreen(const juce::String& output, const juce::String& which)
{
    const auto line = outputlines::lastLine(output, "NORD_FAIXA: ");
    const auto r = outputlines::rect(outputlines::field(line, which));
    EXPECT_FALSE(r.isEmpty()) << which << " is not in the strip\n" << line;
    return outputlines::onScreen(output, outputlines::originOf(line), r.getCentre().toFloat());
}

// Waits for a strip line after the `before`-th one whose field `key` reads `value`.
bool stripLineAfter(RunningProgram& program, int before, const juce::String& key, const juce::String& value)
{
    return outputlines::waitUntil(
        [&] {
            const auto output = program.output();
            return outputlines::countOf(output, "NORD_FAIXA: ") > before
                   && outputlines::field(outputlines::lastLine(output, "NORD_FAIXA: "), key) == value;
        },
        5000);
}
} // namespace nordpanelrun

// Full Nord mode's navigation strip in the real program, under real clicks:
// "Full Nord" shows the panel alone under the strip (PANIC, "← Mesa", the
// programs button, "Ver inteiro" and "Console" in it); "Ver inteiro" switches
// the panel to one row and reads "Ver painel"; "Console" leaves the mode; back
// in it, the strip's "← Mesa" closes the overlay. A screenshot of each state.
TEST_F(NordPanelRun, FullNordStripButtonsWorkUnderRealInput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();
    auto shot = [&shots](const char* name) {
        desktopinput::pause(500);
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile(name))) << name;
    };

    RunningProgram program(dir / "nord-full-strip-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());

    desktopinput::click(nordpanelrun::stripButtonOnScreen(program.output(), 1, "open"));
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)) << program.output();
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, 0, "estudio")) << program.output();

    // "Full Nord": the strip over the panel, the panel in two rows.
    int strips = outputlines::countOf(program.output(), "NORD_FAIXA: ");
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "fullnord"));
    ASSERT_TRUE(nordpanelrun::stripLineAfter(program, strips, "verTexto", "inteiro")) << program.output();
    shot("nord-faixa-full-nord.png");
    {
        const auto line = outputlines::lastLine(program.output(), "NORD_FAIXA: ");
        for (auto* item : { "mesa", "panic", "fullnord", "ver", "programas" })
            EXPECT_FALSE(outputlines::rect(outputlines::field(line, item)).isEmpty()) << item << "\n" << line;
        const auto size = outputlines::rect("0,0," + outputlines::field(line, "size"));
        const auto canvas = outputlines::rect(outputlines::field(line, "canvas"));
        EXPECT_EQ(canvas.getY(), 32) << line;
        EXPECT_EQ(canvas.getWidth(), size.getWidth()) << "the panel takes the whole width\n" << line;
        EXPECT_EQ(outputlines::field(line, "reverbTexto"), "Reverb") << line;
    }

    // "Ver inteiro": the panel in one row; the button reads "Ver painel".
    strips = outputlines::countOf(program.output(), "NORD_FAIXA: ");
    desktopinput::click(nordpanelrun::stripItemOnScreen(program.output(), "ver"));
    ASSERT_TRUE(nordpanelrun::stripLineAfter(program, strips, "verTexto", "painel")) << program.output();
    shot("nord-faixa-ver-painel.png");

    // "Console" (the Full Nord button in the strip) leaves the mode.
    int layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
    desktopinput::click(nordpanelrun::stripItemOnScreen(program.output(), "fullnord"));
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, layouts, "estudio")) << program.output();
    shot("nord-faixa-de-volta.png");

    // Back in Full Nord, the strip's "← Mesa" closes the overlay.
    strips = outputlines::countOf(program.output(), "NORD_FAIXA: ");
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "fullnord"));
    ASSERT_TRUE(
        outputlines::waitUntil([&] { return outputlines::countOf(program.output(), "NORD_FAIXA: ") > strips; }, 5000))
        << program.output();
    desktopinput::pause(300);
    const int closed = outputlines::countOf(program.output(), "TIMBRES: editor Nord fechado");
    desktopinput::click(nordpanelrun::stripItemOnScreen(program.output(), "mesa"));
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return outputlines::countOf(program.output(), "TIMBRES: editor Nord fechado") > closed; }, 5000))
        << program.output();

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* name : { "nord-faixa-full-nord.png", "nord-faixa-ver-painel.png", "nord-faixa-de-volta.png" })
        EXPECT_GT(shots.getChildFile(name).getSize(), 1000) << name;
}

// The on-screen pad pedal in the real program: in Full Nord mode the pedal
// stands over the panel, and a real click on its A key switches the
// continuous pad on, heard at the program's output; a click on A again
// switches it off. The pad library is the sox-made letter WAVs in the data
// folder. A screenshot with the pad sounding is left for review.
TEST_F(NordPanelRun, ThePadPedalInFullNordSwitchesTheContinuousPadUnderRealClicks)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(padtest::makePadFolder(dataDir.getChildFile("Libraries").getChildFile("Pads"), 6.0));
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "nord-pad-pedal-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());

    desktopinput::click(nordpanelrun::stripButtonOnScreen(program.output(), 1, "open"));
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)) << program.output();
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, 0, "estudio")) << program.output();
    const int layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "fullnord"));
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, layouts, "full")) << program.output();
    ASSERT_TRUE(program.waitForLine("NORD_PEDAIS: ", 5000)) << program.output();
    desktopinput::pause(600);

    const auto line = outputlines::lastLine(program.output(), "NORD_PEDAIS: ");
    EXPECT_FALSE(outputlines::rect(outputlines::field(line, "pad")).isEmpty()) << line;
    juce::StringArray a;
    a.addTokens(outputlines::field(line, "padA"), ",", {});
    ASSERT_EQ(a.size(), 2) << line;
    const auto keyA = outputlines::onScreen(program.output(), outputlines::originOf(line),
                                            juce::Point<float>(a[0].getFloatValue(), a[1].getFloatValue()));
    {
        OutputListener quiet;
        ASSERT_TRUE(quiet.connect(10000));
        EXPECT_EQ(quiet.waitForSound(600), 0.0) << "sound before the pedal was pressed";
    }
    {
        OutputListener listener;
        ASSERT_TRUE(listener.connect(10000));
        const double pressed = juce::Time::getMillisecondCounterHiRes();
        desktopinput::click(keyA);
        EXPECT_GT(listener.waitForSound(8000), pressed) << "the pad was not heard\n" << program.output();
    }
    desktopinput::pause(1200);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-pedal-pad.png")));

    // A again: the pad fades out (1.6 s) and the output falls silent.
    desktopinput::click(keyA);
    desktopinput::pause(2500);
    {
        OutputListener listener;
        ASSERT_TRUE(listener.connect(10000));
        EXPECT_EQ(listener.waitForSound(700), 0.0) << "the pad still sounds after it was switched off";
    }

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    EXPECT_GT(shots.getChildFile("nord-pedal-pad.png").getSize(), 1000);
}

namespace nordpanelrun
{
// A control or painted text of the running program, by name, on screen.
struct Named
{
    juce::String name;
    juce::Rectangle<int> r;
};

// A rectangle of a component whose top left is `origin` on screen, on screen
// (the main component's scale stretches it).
juce::Rectangle<int> onScreen(const juce::String& output, juce::Point<int> origin, juce::Rectangle<int> r)
{
    if (r.isEmpty())
        return {};
    const auto topLeft = outputlines::onScreen(output, origin, r.getTopLeft());
    const auto bottomRight = outputlines::onScreen(output, origin, r.getBottomRight());
    return { topLeft, bottomRight };
}

// The named fields of a log line, on screen.
void addFields(std::vector<Named>& items, const juce::String& output, const juce::String& prefix,
               std::initializer_list<const char*> fields)
{
    const auto line = outputlines::lastLine(output, prefix);
    const auto origin = outputlines::originOf(line);
    for (const auto* f : fields)
        // The key with the blank before it: "logo=" also ends "catalogo=".
        items.push_back(
            { f, onScreen(output, origin, outputlines::rect(outputlines::field(line, " " + juce::String(f)))) });
}

// The main window's floating safety dock (PANIC and "Soltar notas") where it
// was last placed, on screen; empty while hidden.
Named safetyDockOnScreen(const juce::String& output)
{
    const auto layout = layoutonscreen::lastLayout(output);
    const auto r = outputlines::rect(outputlines::field(outputlines::lastLine(output, "DOCK_SEGURANCA: "), "dock"));
    return { "PANIC/Soltar notas", onScreen(output, layout.origin, r) };
}

// The rail: the dock, the three section titles and every shown rail button.
std::vector<Named> railItems(const juce::String& output)
{
    std::vector<Named> items { safetyDockOnScreen(output) };
    const auto layout = layoutonscreen::lastLayout(output);
    const auto r = layout.compute();
    const char* titles[] = { "titulo NAVEGAR", "titulo FERRAMENTAS", "SISTEMA" };
    for (size_t i = 0; i < r.sectionTitles.size(); ++i)
        items.push_back({ titles[i], onScreen(output, layout.origin, r.sectionTitles[i]) });
    for (int b = 0; b < mainlayout::navButtonCount; ++b)
        if (r.navShown[(size_t) b])
            items.push_back({ "botao " + juce::String(b), onScreen(output, layout.origin, r.nav[(size_t) b]) });
    return items;
}

// The editor overlay's top bar: its buttons, the painted logo and title, and the dock.
std::vector<Named> overlayItems(const juce::String& output)
{
    std::vector<Named> items { safetyDockOnScreen(output) };
    addFields(items, output, "NORD_BARRA: ",
              { "logo", "titulo", "anterior", "proximo", "programas", "catalogo", "cena", "soltar", "console",
                "fullnord", "ouvir", "importar", "mesa", "mais", "pedais" });
    return items;
}

// Full Nord: the strip's items, the on-screen pedals and the dock.
std::vector<Named> fullNordItems(const juce::String& output)
{
    std::vector<Named> items { safetyDockOnScreen(output) };
    addFields(items, output, "NORD_FAIXA: ",
              { "mesa", "panic", "soltar", "midi", "cam", "pedal", "reverb", "pad", "pedais", "fullnord", "ver",
                "anterior", "programas", "proximo" });
    addFields(items, output, "NORD_PEDAIS: ", { "reverb", "pad" });
    items.back().name = "pedal Pad";
    items[items.size() - 2].name = "pedal Reverb";
    return items;
}

// One layout a player reaches at 1024 x 640: how to get there, what must be
// shown and what may not overlap.
struct LayoutCase
{
    const char* name;
    const char* screenshot;
    std::function<bool(RunningProgram&)> reach;
    std::function<std::vector<Named>(const juce::String&)> items;
    std::vector<juce::String> mustShow;
};
} // namespace nordpanelrun

// At 1024 x 640 the main window's rail, the stage-keyboard editor over the
// instrument editor, and Full Nord, each reached with real clicks: in each no
// two of the named controls and painted texts overlap (bounds from the
// program's log), and a screenshot of each is left for review. The safety
// dock floats over all three: it stands above the "SISTEMA" title, and leaves
// the editor's badge and title and the on-screen pedals free.
TEST_F(NordPanelRun, NoControlOverlapsAnotherAtTenTwentyFourBySixForty)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    tavreltest::ScopedEnv qaWindow("TAVRELDAW_QA_WINDOW", "1024x640");
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "layouts-1024-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());

    using nordpanelrun::LayoutCase;
    const LayoutCase cases[] = {
        { "rail",
          "layout-rail-1024x640.png",
          [](RunningProgram& p) { return p.waitForLine("DOCK_SEGURANCA: ", 5000); },
          nordpanelrun::railItems,
          { "PANIC/Soltar notas", "SISTEMA" } },
        { "editor",
          "layout-editor-1024x640.png",
          [](RunningProgram& p) {
              desktopinput::click(nordpanelrun::stripButtonOnScreen(p.output(), 1, "open"));
              return p.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)
                     && nordpanelrun::overlayViewAfter(p, 0, "estudio");
          },
          nordpanelrun::overlayItems,
          { "PANIC/Soltar notas", "logo", "anterior", "proximo", "fullnord" } },
        { "Full Nord",
          "layout-full-nord-1024x640.png",
          [](RunningProgram& p) {
              const int layouts = outputlines::countOf(p.output(), "NORD_BARRA: ");
              desktopinput::click(nordpanelrun::overlayButtonOnScreen(p.output(), "fullnord"));
              return nordpanelrun::overlayViewAfter(p, layouts, "full") && p.waitForLine("NORD_PEDAIS: ", 5000);
          },
          nordpanelrun::fullNordItems,
          { "mesa", "panic", "soltar", "pedal Reverb" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.reach(program)) << program.output();
        desktopinput::pause(1000); // the dock looks around 8 times a second
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile(c.screenshot))) << c.screenshot;
        const auto output = program.output();
        const auto items = c.items(output);
        const auto window = nordpanelrun::onScreen(
            output, layoutonscreen::lastLayout(output).origin,
            { 0, 0, layoutonscreen::lastLayout(output).input.width, layoutonscreen::lastLayout(output).input.height });
        for (const auto& item : items)
            if (item.name == "PANIC/Soltar notas" && !item.r.isEmpty())
            {
                EXPECT_TRUE(window.contains(item.r)) << "the dock stands outside the window: " << item.r.toString();
            }
        for (const auto& name : c.mustShow)
        {
            const auto it = std::find_if(items.begin(), items.end(), [&](const auto& n) { return n.name == name; });
            EXPECT_TRUE(it != items.end() && !it->r.isEmpty()) << name << " is not shown";
        }
        for (size_t i = 0; i < items.size(); ++i)
            for (size_t j = i + 1; j < items.size(); ++j)
                EXPECT_FALSE(items[i].r.intersects(items[j].r))
                    << items[i].name << " " << items[i].r.toString() << " overlaps " << items[j].name << " "
                    << items[j].r.toString() << "\n"
                    << outputlines::lastLine(output, "DOCK_SEGURANCA: ");
        if (::testing::Test::HasFailure())
        {
            juce::StringArray lines;
            lines.addLines(output);
            for (const auto& l : lines)
                if (l.contains("DOCK_SEGURANCA:") || l.contains("MAIN_LAYOUT:"))
                    std::cout << l << std::endl;
        }
    }

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (const auto& c : cases)
        EXPECT_GT(shots.getChildFile(c.screenshot).getSize(), 1000) << c.screenshot;
}

namespace nordpanelrun
{
// A control of the drawn panel on screen, where the canvas last drew it (one
// row or two): "biblioteca" LIBRARY ORGAN, "synthA" the SYNTH A switch.
juce::Point<int> panelControlOnScreen(const juce::String& output, const juce::String& control)
{
    const auto line = outputlines::lastLine(output, "NORD_PAINEL: ");
    juce::StringArray r;
    r.addTokens(outputlines::field(line, control), ",", {});
    EXPECT_EQ(r.size(), 4) << line;
    if (r.size() != 4)
        return {};
    const juce::Rectangle<float> b(r[0].getFloatValue(), r[1].getFloatValue(), r[2].getFloatValue(),
                                   r[3].getFloatValue());
    EXPECT_GT(b.getWidth(), 2.0f) << line;
    return outputlines::onScreen(output, outputlines::originOf(line), b.getCentre());
}

juce::Point<int> libraryOrganOnScreen(const juce::String& output)
{
    return panelControlOnScreen(output, "biblioteca");
}

// Waits for the program display's `count`-th preset page.
bool displayPageCount(RunningProgram& program, int count)
{
    return outputlines::waitUntil([&] { return outputlines::countOf(program.output(), "NORD_VISOR: ") >= count; },
                                  5000);
}
} // namespace nordpanelrun

// LIBRARY ORGAN in Full Nord, under real clicks on the drawn panel: with no
// organ preset anywhere the program display shows the browser's empty-list
// hint; a second click closes the browser; an organ preset put in the
// stage-keyboard folder meanwhile is listed by the third click, with its bank
// and place from its header (bank 2, place 5 read as "Bank 3:6"). A
// screenshot of each page.
TEST_F(NordPanelRun, LibraryOrganInFullNordShowsThePresetBrowserUnderRealClicks)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "nord-library-organ-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());
    desktopinput::click(nordpanelrun::stripButtonOnScreen(program.output(), 1, "open"));
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)) << program.output();
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, 0, "estudio")) << program.output();
    const int layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "fullnord"));
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, layouts, "full")) << program.output();
    desktopinput::pause(800);

    // No organ preset anywhere: the hint.
    desktopinput::click(nordpanelrun::libraryOrganOnScreen(program.output()));
    ASSERT_TRUE(nordpanelrun::displayPageCount(program, 1)) << program.output();
    EXPECT_EQ(outputlines::lastLine(program.output(), "NORD_VISOR: "),
              "ORGAN PRESET | Nenhum preset na biblioteca | Coloque presets ou backups (.ns4b) na pasta Nord");
    desktopinput::pause(400);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-library-organ-vazio.png")));

    // Again: the browser closes; a preset arrives; a third click lists it.
    desktopinput::click(nordpanelrun::libraryOrganOnScreen(program.output()));
    desktopinput::pause(600);
    EXPECT_EQ(outputlines::countOf(program.output(), "NORD_VISOR: "), 1) << program.output();
    ASSERT_TRUE(nordpanelrun::writeProgramHeader(dataDir.getChildFile("Nord/Organ/Hino B3.ns4o"), 2, 5));
    desktopinput::click(nordpanelrun::libraryOrganOnScreen(program.output()));
    ASSERT_TRUE(nordpanelrun::displayPageCount(program, 2)) << program.output();
    EXPECT_EQ(outputlines::lastLine(program.output(), "NORD_VISOR: "),
              "ORGAN PRESET | Hino B3   e | Bank 3:6  -  1/1  -  pasta Nord");
    desktopinput::pause(400);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-library-organ-preset.png")));

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* name : { "nord-library-organ-vazio.png", "nord-library-organ-preset.png" })
        EXPECT_GT(shots.getChildFile(name).getSize(), 1000) << name;
}

namespace nordpanelrun
{
// The canvas's paints and the refresh's hand-overs so far, from the editor's
// last "NORD_REPINTURA:" line.
struct RepaintFigures
{
    long long paints = -1, unchanged = -1, changed = -1;
};

RepaintFigures repaintFigures(const juce::String& output)
{
    const auto line = outputlines::lastLine(output, "NORD_REPINTURA: ");
    RepaintFigures f;
    if (line.isEmpty())
        return f;
    f.paints = outputlines::field(line, "pinturas").getLargeIntValue();
    f.unchanged = outputlines::field(line, "inalterado").getLargeIntValue();
    f.changed = outputlines::field(line, "modelo").getLargeIntValue()
                + outputlines::field(line, "assinatura").getLargeIntValue();
    return f;
}

// The program's CPU time over a stretch of wall time, as a share of one core.
double coreShareOver(pid_t pid, int ms)
{
    const auto cpu0 = programrun::processCpuSeconds(pid);
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    desktopinput::pause(ms);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
    return seconds > 0.0 ? (programrun::processCpuSeconds(pid) - cpu0) / seconds : 0.0;
}
} // namespace nordpanelrun

// The main window at the display's whole size, so that its content is drawn
// scaled (1.5 on the 1920x1080 test display), as on a player's screen.
class NordPanelFullWindowRun : public ProgramRun
{};

// The stage-keyboard editor nested in the main window, opened with the
// "Stage" button of channel 1's strip, with the pointer away from it: its
// refresh runs 15 times a second and finds nothing changed, and the drawn
// panel is not painted again (a repaint of the overlay around the panel
// once reached the panel, and the editor under the overlay, through the
// window's scale, every refresh). A click
// on a section tab still repaints it. The program's CPU time with the main
// window alone and with the editor open is reported, not checked (it
// depends on the machine's load); the paints are counted.
TEST_F(NordPanelFullWindowRun, TheEditorAtRestDoesNotRepaintThePanel)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "nord-editor-rest-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    desktopinput::pause(3000); // the splash goes, the engine has loaded
    desktopinput::focusWindowOf(program.processId());
    const auto away = desktopinput::screenBounds().getBottomRight() - juce::Point<int>(2, 2);
    desktopinput::moveTo(away);
    desktopinput::pause(500);
    const double mainWindowShare = nordpanelrun::coreShareOver(program.processId(), 4000);

    desktopinput::click(nordpanelrun::stripButtonOnScreen(program.output(), 1, "open"));
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)) << program.output();
    ASSERT_TRUE(program.waitForLine("NORD_PAINEL: ", 5000)) << program.output();
    desktopinput::moveTo(away);
    desktopinput::pause(2500); // the opening's paints are done

    const auto before = nordpanelrun::repaintFigures(program.output());
    const double editorShare = nordpanelrun::coreShareOver(program.processId(), 4000);
    desktopinput::pause(1200); // the next line of figures
    const auto after = nordpanelrun::repaintFigures(program.output());
    ASSERT_GE(before.paints, 0) << program.output();
    EXPECT_GE(after.unchanged - before.unchanged, 30) << "the refresh did not run at 15 Hz";
    EXPECT_EQ(after.changed - before.changed, 0) << "something changed at rest";
    EXPECT_LE(after.paints - before.paints, 1) << "the panel was painted at rest\n"
                                               << outputlines::lastLine(program.output(), "NORD_REPINTURA: ");
    std::cout << "CPU at rest, share of one core: main window " << mainWindowShare * 100.0 << " %, editor open "
              << editorShare * 100.0 << " %; panel paints at rest " << (after.paints - before.paints) << " over "
              << (after.unchanged - before.unchanged) << " unchanged refreshes" << std::endl;
    RecordProperty("idle_main_window_core_percent", juce::String(mainWindowShare * 100.0, 2).toStdString());
    RecordProperty("idle_stage_editor_core_percent", juce::String(editorShare * 100.0, 2).toStdString());
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-editor-em-repouso.png")));

    // A real change is still drawn: the ORGAN tab moves the panel's focus.
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "organ"));
    desktopinput::moveTo(away);
    EXPECT_TRUE(outputlines::waitUntil(
        [&] { return nordpanelrun::repaintFigures(program.output()).paints > after.paints; }, 5000))
        << "the panel was not painted after a click on the ORGAN tab\n"
        << outputlines::lastLine(program.output(), "NORD_REPINTURA: ");

    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord fechado", 5000)) << program.output();
    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    EXPECT_GT(shots.getChildFile("nord-editor-em-repouso.png").getSize(), 1000);
}

namespace nordpanelrun
{
// The panel prints 405 legends; the enlarged rows of Full Nord show the
// control band only, without the 22 rear connector names printed above it.
constexpr int printedLegends = 405, connectorLegends = 22;

// One picture's "NORD_LEGENDAS:" line: the legends it draws, where each lies in
// panel units, and where the picture and its clip lie in the canvas.
struct DrawnLegends
{
    int row = -1, drawn = 0, left = 0, enlarged = 0;
    juce::Point<int> origin;
    juce::Rectangle<float> picture, clip;
    std::vector<juce::Rectangle<float>> boxes;
    juce::StringArray heights;
    juce::String line;
};

juce::Rectangle<float> floatRect(const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens(text, ",", {});
    if (parts.size() != 4)
        return {};
    return { parts[0].getFloatValue(), parts[1].getFloatValue(), parts[2].getFloatValue(), parts[3].getFloatValue() };
}

DrawnLegends drawnLegendsOf(const juce::String& line)
{
    DrawnLegends d;
    d.line = line;
    d.row = outputlines::field(line, "fileira").getIntValue();
    d.drawn = outputlines::field(line, "desenhadas").getIntValue();
    d.left = outputlines::field(line, "omitidas").getIntValue();
    d.enlarged = outputlines::field(line, "ampliadas").getIntValue();
    d.origin = outputlines::originOf(line);
    d.picture = floatRect(outputlines::field(line, "quadro"));
    d.clip = floatRect(outputlines::field(line, "recorte"));
    d.heights.addTokens(outputlines::field(line, "alturas"), ",", {});
    juce::StringArray boxes;
    boxes.addTokens(outputlines::field(line, "caixas"), ";", {});
    for (const auto& b : boxes)
        d.boxes.push_back(floatRect(b));
    return d;
}

// The pictures of the last layout: the one row, or the two enlarged rows.
std::vector<DrawnLegends> lastDrawnLegends(const juce::String& output)
{
    juce::StringArray lines;
    for (const auto& l : juce::StringArray::fromLines(output))
        if (l.contains("NORD_LEGENDAS: "))
            lines.add(l.fromFirstOccurrenceOf("NORD_LEGENDAS: ", false, false));
    if (lines.isEmpty())
        return {};
    auto last = drawnLegendsOf(lines[lines.size() - 1]);
    if (last.row != 2 || lines.size() < 2)
        return { last };
    return { drawnLegendsOf(lines[lines.size() - 2]), last };
}

// A legend's box (panel units) on screen through its picture.
juce::Rectangle<int> legendOnScreen(const juce::String& output, const DrawnLegends& d, juce::Rectangle<float> box)
{
    const float e = d.picture.getWidth() / 2130.0f;
    const juce::Rectangle<float> inCanvas { d.picture.getX() + (box.getX() - 21.0f) * e,
                                            d.picture.getY() + (box.getY() - 97.0f) * e, box.getWidth() * e,
                                            box.getHeight() * e };
    const auto visible = inCanvas.getIntersection(d.clip);
    if (visible.isEmpty())
        return {};
    const auto topLeft = outputlines::onScreen(output, d.origin, visible.getTopLeft());
    const auto bottomRight = outputlines::onScreen(output, d.origin, visible.getBottomRight());
    return { topLeft, bottomRight };
}

// Every legend of each picture drawn, none covering another; the count of one
// row is the whole panel's, the enlarged rows' the control band's.
void expectEveryLegendDrawn(const std::vector<DrawnLegends>& pictures, bool rows)
{
    ASSERT_EQ(pictures.size(), rows ? 2u : 1u);
    for (const auto& d : pictures)
    {
        SCOPED_TRACE("row " + std::to_string(d.row));
        EXPECT_EQ(d.row == 0, !rows) << d.line.substring(0, 300);
        EXPECT_EQ(d.drawn + d.left, printedLegends) << d.line.substring(0, 300);
        EXPECT_EQ(d.left, rows ? connectorLegends : 0) << d.line.substring(0, 300);
        EXPECT_EQ((int) d.boxes.size(), d.drawn);
        EXPECT_EQ(d.heights.size(), d.drawn);
        int collisions = 0;
        for (size_t i = 0; i < d.boxes.size(); ++i)
            for (size_t j = i + 1; j < d.boxes.size(); ++j)
            {
                const auto common = d.boxes[i].getIntersection(d.boxes[j]);
                // A hairline (0.15 units) is not a collision; the log keeps three decimals.
                if (common.getWidth() > 0.152f && common.getHeight() > 0.152f && ++collisions <= 5)
                    ADD_FAILURE() << "legends " << i << " " << d.boxes[i].toString() << " and " << j << " "
                                  << d.boxes[j].toString() << " collide";
            }
        EXPECT_EQ(collisions, 0);
        float smallest = 1.0e9f;
        for (const auto& h : d.heights)
            smallest = juce::jmin(smallest, h.getFloatValue());
        std::cout << (rows ? "Full Nord row " : "One row ") << d.row << " at " << outputlines::field(d.line, "escala")
                  << " px per unit: " << d.drawn << " drawn, " << d.left << " outside the picture's band, "
                  << d.enlarged << " enlarged, smallest " << smallest << " px" << std::endl;
    }
}
} // namespace nordpanelrun

// The stage-keyboard editor in the real program at the display's size (drawn
// at 1.5) and in a 1024 x 640 window: the Studio view's panel draws every one
// of the 405 printed legends, and Full Nord's two enlarged rows every legend
// of the control band, none covering another (the editor logs where each lies).
// In Full Nord the floating PANIC dock stands clear of every legend the rows
// show (the organ's "B3 PERCUSSION" and "VIB/CHORUS" among them). Screenshots
// of both views at both sizes are left for review.
class NordLegendsRun : public ProgramRun, public ::testing::WithParamInterface<const char*>
{};

TEST_P(NordLegendsRun, EveryLegendIsDrawnAndThePanicDockCoversNoneInFullNord)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    // "tela": the main window at the display's size; else a window of that size.
    const juce::String name = GetParam();
    std::unique_ptr<tavreltest::ScopedEnv> size;
    if (name != "tela")
        size = std::make_unique<tavreltest::ScopedEnv>("TAVRELDAW_QA_WINDOW", name);
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "nord-editor-legends-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    desktopinput::pause(3000); // the splash goes
    desktopinput::focusWindowOf(program.processId());
    desktopinput::click(nordpanelrun::stripButtonOnScreen(program.output(), 1, "open"));
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)) << program.output();
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, 0, "estudio")) << program.output();
    desktopinput::pause(1500); // the panel's tiles are drawn
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-legendas-" + name + "-estudio.png")));
    nordpanelrun::expectEveryLegendDrawn(nordpanelrun::lastDrawnLegends(program.output()), false);

    // Full Nord: the panel in two enlarged rows under the strip.
    const int layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
    desktopinput::click(nordpanelrun::overlayButtonOnScreen(program.output(), "fullnord"));
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, layouts, "full")) << program.output();
    desktopinput::moveTo(desktopinput::screenBounds().getBottomRight() - juce::Point<int>(2, 2));
    desktopinput::pause(2000); // the dock looks again 8 times a second; the tiles are drawn
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-legendas-" + name + "-full-nord.png")));
    const auto output = program.output();
    const auto rows = nordpanelrun::lastDrawnLegends(output);
    nordpanelrun::expectEveryLegendDrawn(rows, true);

    // The dock stands where nothing of the panel is, or, where no such place
    // is left (the 1024 x 640 window), steps aside for the strip's own PANIC
    // and "Soltar notas".
    const auto dock = nordpanelrun::safetyDockOnScreen(output).r;
    if (dock.isEmpty())
    {
        const auto strip = outputlines::lastLine(output, "NORD_FAIXA: ");
        for (auto* item : { "panic", "soltar" })
            EXPECT_FALSE(outputlines::rect(outputlines::field(strip, item)).isEmpty())
                << "the dock is hidden and the strip shows no " << item << "\n"
                << strip;
    }
    int covered = 0;
    for (const auto& d : rows)
        for (const auto& box : d.boxes)
        {
            const auto r = nordpanelrun::legendOnScreen(output, d, box);
            if (!r.isEmpty() && r.intersects(dock) && ++covered <= 5)
                ADD_FAILURE() << "the dock " << dock.toString() << " covers the legend at " << r.toString()
                              << " (panel " << box.toString() << ", row " << d.row << ")";
        }
    EXPECT_EQ(covered, 0) << outputlines::lastLine(output, "DOCK_SEGURANCA: ");
    // Nor does it stand on the on-screen pedals beside the rows.
    const auto pedals = outputlines::lastLine(output, "NORD_PEDAIS: ");
    for (auto* pedal : { "pad", "reverb" })
    {
        const auto r = nordpanelrun::onScreen(output, outputlines::originOf(pedals),
                                              outputlines::rect(outputlines::field(pedals, pedal)));
        EXPECT_FALSE(r.intersects(dock)) << "the dock " << dock.toString() << " covers the " << pedal << " pedal at "
                                         << r.toString();
    }
    std::cout << "Full Nord " << name << ": dock at " << dock.toString() << " on screen" << std::endl;
    if (::testing::Test::HasFailure())
        for (const auto& l : juce::StringArray::fromLines(output))
            if (l.contains("DOCK_SEGURANCA:") || l.contains("NORD_PEDAIS:") || l.contains("MAIN_LAYOUT:"))
                std::cout << l << std::endl;

    desktopinput::pressKey(XK_Escape);
    desktopinput::pause(300);
    desktopinput::pressKey(XK_Escape);
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord fechado", 5000)) << program.output();
    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* view : { "-estudio.png", "-full-nord.png" })
        EXPECT_GT(shots.getChildFile("nord-legendas-" + name + view).getSize(), 1000) << view;
}

// "tela": the main window at the display's size (1920 x 1080, drawn at 1.5).
INSTANTIATE_TEST_SUITE_P(Sizes, NordLegendsRun, ::testing::Values("tela", "1024x640"));

namespace nordpanelrun
{
// The page area of the main window (the viewport that holds the instrument
// editor and its overlays), on screen.
juce::Rectangle<int> pageOnScreen(const juce::String& output)
{
    const auto layout = layoutonscreen::lastLayout(output);
    return onScreen(output, layout.origin, layout.compute().viewport);
}

// A field of the overlay's last "NORD_BARRA:" line as a rectangle on screen
// (empty when the line gives none).
juce::Rectangle<int> overlayRectOnScreen(const juce::String& output, const juce::String& key)
{
    const auto line = outputlines::lastLine(output, "NORD_BARRA: ");
    return onScreen(output, outputlines::originOf(line), outputlines::rect(outputlines::field(line, " " + key)));
}

// A point of the overlay's own left margin, beside the canvas frame and the
// cards, at the page's vertical middle: the wheel there reaches the overlay
// itself, whatever part of it the page shows.
juce::Point<int> overlayMarginOnScreen(const juce::String& output)
{
    const auto origin = outputlines::originOf(outputlines::lastLine(output, "NORD_BARRA: "));
    return { origin.x + 5, pageOnScreen(output).getCentreY() };
}

// Where a player's pointer rests over the Studio view's content when turning
// the wheel: a card's title, or a card beside its controls (its left edge,
// within the part of it the page shows). Card 0..3 of the section ("cartoes",
// 3 is the EQ card), or -1 the card that reaches lowest.
struct ContentPlace
{
    int card;
    bool title;
};

juce::Point<int> contentPointOnScreen(const juce::String& output, ContentPlace place)
{
    const auto line = outputlines::lastLine(output, "NORD_BARRA: ");
    juce::Rectangle<int> card;
    if (place.card < 0)
        card = outputlines::rect(outputlines::field(line, " ultimoCartao"));
    else
    {
        juce::StringArray cards;
        cards.addTokens(outputlines::field(line, " cartoes"), ";", {});
        card = outputlines::rect(cards[place.card]);
    }
    EXPECT_FALSE(card.isEmpty()) << "card " << place.card << " is not shown\n" << line;
    const auto origin = outputlines::originOf(line);
    const auto page = pageOnScreen(output).reduced(0, 4);
    const auto onPage = onScreen(output, origin, card).getIntersection(page);
    EXPECT_FALSE(onPage.isEmpty()) << "card " << place.card << " is outside the page\n" << line;
    if (place.title)
    {
        const auto title = outputlines::onScreen(output, origin, card.getTopLeft() + juce::Point<int>(40, 10));
        if (page.contains(title))
            return title;
    }
    return { onScreen(output, origin, card).getX() + 3, onPage.getCentreY() };
}

// Wheel steps over the content (the point found again after each step, as the
// page moves), then the time the page and the log take to follow.
void wheelOverContent(RunningProgram& program, ContentPlace place, bool up, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        desktopinput::scroll(contentPointOnScreen(program.output(), place), up);
        desktopinput::pause(120);
    }
    desktopinput::pause(700);
}

// How far a toggle's face moved in colour: the sum of the channel differences
// at a point of the face beside its text.
int faceChange(juce::Colour before, juce::Colour after)
{
    return std::abs(before.getRed() - after.getRed()) + std::abs(before.getGreen() - after.getGreen())
           + std::abs(before.getBlue() - after.getBlue());
}
} // namespace nordpanelrun

// At 1024 x 640 the instrument editor's page is shorter than the console it
// holds, and the stage-keyboard editor's Studio view reaches below what the
// page shows. For each section tab, reached with real clicks: the mouse wheel
// over the editor's content, where a player's pointer rests (a card's title, a
// card, the EQ card, the FX card), scrolls the page to its end and back, where the lowest card, the EQ
// card and its "EQ ON" lie whole inside the page; on the piano's section real
// clicks on "EQ ON" there switch the button's face on screen and back.
// Screenshots of each section at the page's end are left for review.
TEST_F(NordPanelRun, EveryStudioCardIsReachedWithTheWheelAtTenTwentyFourBySixForty)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    tavreltest::ScopedEnv qaWindow("TAVRELDAW_QA_WINDOW", "1024x640");
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "studio-cards-1024-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());

    desktopinput::click(nordpanelrun::stripButtonOnScreen(program.output(), 1, "open"));
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)) << program.output();
    ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, 0, "estudio")) << program.output();
    desktopinput::pause(800);

    const auto page = nordpanelrun::pageOnScreen(program.output());
    ASSERT_FALSE(page.isEmpty()) << program.output();
    const auto barLine = outputlines::lastLine(program.output(), "NORD_BARRA: ");
    const auto overlaySize = outputlines::rect("0,0," + outputlines::field(barLine, "size"));
    const auto scale = juce::jmax(0.5, layoutonscreen::lastLayout(program.output()).scale);
    // The page really is shorter than the overlay: without scrolling, the
    // lower cards would never be seen whole.
    ASSERT_GT(juce::roundToInt(overlaySize.getHeight() * scale), page.getHeight()) << barLine;

    struct SectionCase
    {
        const char* tab;
        const char* screenshot;
        bool clickEq; // the channel's piano is what this section's EQ acts on
        nordpanelrun::ContentPlace down, up; // where the wheel turns down to the end, and back up
    };
    // Card 3 is the EQ card; the effects section's card 0 its FX card.
    const SectionCase sections[] = {
        { "organ", "studio-organ-1024x640-end.png", false, { 0, true }, { 3, false } },
        { "piano", "studio-piano-1024x640-end.png", true, { -1, false }, { 0, true } },
        // The channel's piano leaves the synth layer to nobody: no filter card
        // there (card 1), so the wheel goes back up over the engine card.
        { "synth", "studio-synth-1024x640-end.png", false, { 3, false }, { 0, false } },
        { "efeitos", "studio-effects-1024x640-end.png", false, { 0, false }, { 1, true } },
    };
    // Back to the page's top, where the section row shows: the wheel over the
    // card that the last section left nearest.
    nordpanelrun::ContentPlace backUp { 0, true };
    for (const auto& s : sections)
    {
        SCOPED_TRACE(s.tab);
        // Back to the page's top, where the section row shows, and the tab.
        nordpanelrun::wheelOverContent(program, backUp, true, 8);
        const auto tab = nordpanelrun::overlayRectOnScreen(program.output(), s.tab);
        ASSERT_TRUE(page.contains(tab)) << tab.toString() << " in " << page.toString();
        const int layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
        desktopinput::click(tab.getCentre());
        ASSERT_TRUE(nordpanelrun::overlayViewAfter(program, layouts, "estudio")) << program.output();
        desktopinput::pause(500);

        const auto atTop = nordpanelrun::overlayRectOnScreen(program.output(), "ultimoCartao");
        ASSERT_FALSE(atTop.isEmpty()) << outputlines::lastLine(program.output(), "NORD_BARRA: ");
        if (juce::String(s.tab) == "synth")
        {
            // A filter card there would show knobs that change no sound.
            juce::StringArray cards;
            cards.addTokens(outputlines::field(outputlines::lastLine(program.output(), "NORD_BARRA: "), " cartoes"),
                            ";", {});
            EXPECT_TRUE(outputlines::rect(cards[1]).isEmpty())
                << outputlines::lastLine(program.output(), "NORD_BARRA: ");
        }
        EXPECT_GT(atTop.getBottom(), page.getBottom()) << "the lowest card already shows whole before scrolling";

        // The wheel over the section's content takes the page to its end.
        nordpanelrun::wheelOverContent(program, s.down, false, 8);
        backUp = s.up;
        const auto output = program.output();
        const auto lowest = nordpanelrun::overlayRectOnScreen(output, "ultimoCartao");
        const auto eqCard = nordpanelrun::overlayRectOnScreen(output, "cartaoEq");
        const auto eqOn = nordpanelrun::overlayRectOnScreen(output, "eqon");
        EXPECT_LT(lowest.getY(), atTop.getY()) << "the wheel did not scroll the page";
        EXPECT_TRUE(page.contains(lowest)) << "lowest card " << lowest.toString() << " page " << page.toString();
        EXPECT_TRUE(page.contains(eqCard)) << "EQ card " << eqCard.toString() << " page " << page.toString();
        ASSERT_FALSE(eqOn.isEmpty()) << outputlines::lastLine(output, "NORD_BARRA: ");
        EXPECT_TRUE(page.contains(eqOn)) << "EQ ON " << eqOn.toString() << " page " << page.toString();
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile(s.screenshot))) << s.screenshot;

        // On the channel's own section, "EQ ON" there answers real clicks: its
        // face turns to the other state and back (read with the pointer away,
        // so that the hover light does not count).
        if (s.clickEq)
        {
            const juce::Point<int> face(eqOn.getX() + 8, eqOn.getCentreY());
            auto faceAfterClick = [&] {
                desktopinput::click(eqOn.getCentre());
                desktopinput::moveTo(nordpanelrun::overlayMarginOnScreen(program.output()));
                desktopinput::pause(700);
                return desktopinput::pixelAt(face);
            };
            desktopinput::moveTo(nordpanelrun::overlayMarginOnScreen(program.output()));
            desktopinput::pause(700);
            const auto before = desktopinput::pixelAt(face);
            const auto switched = faceAfterClick();
            EXPECT_GT(nordpanelrun::faceChange(before, switched), 20)
                << "EQ ON did not switch: " << before.toDisplayString(true) << " -> " << switched.toDisplayString(true);
            const auto back = faceAfterClick();
            EXPECT_LT(nordpanelrun::faceChange(before, back), 10)
                << "EQ ON did not switch back: " << before.toDisplayString(true) << " -> " << back.toDisplayString(true);
        }
        if (::testing::Test::HasFailure())
            std::cout << outputlines::lastLine(output, "NORD_BARRA: ") << std::endl
                      << outputlines::lastLine(output, "MAIN_LAYOUT: ") << std::endl;
    }

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (const auto& s : sections)
        EXPECT_GT(shots.getChildFile(s.screenshot).getSize(), 1000) << s.screenshot;
}

namespace nordpanelrun
{
// A program of organ A and an analog synth A on panel A, both at level 100,
// the synth's filter off, in a backup bundle. The synth's amplifier does not
// hold (no sustain), so a key held past its decay sounds the organ alone.
bool writeOrganAndSynthBundle(const juce::File& bundle)
{
    nordtest::ProgramFile program;
    program.set(0, 276, 3, 5);                                                           // organ and synth of panel A
    program.set(1, 2, 1, 1).set(1, 6, 7, 100).set(2, 0, 4, 5).set(3, 0, 4, 8);           // organ A and its level
    program.set(14, 4, 1, 1).set(14, 10, 7, 100).set(15, 0, 1, 1).set(15, 50, 4, 5);     // synth A, level, analog
    return nordtest::writeBundle(bundle, { { "Program\\Bank A\\Duo.ns4p", program.bytes() } });
}

// The peaks at the program's output while C4 is held on the keyboard: over
// its first 100 ms (organ and synth) and from 1.5 s to 2 s (the organ alone).
std::pair<float, float> peaksWhileHeld(tavreltest::JackMidiDevice& keyboard, int port)
{
    OutputListener listener;
    if (!listener.connect(10000))
        return { -1.0f, -1.0f };
    listener.startCapture(48000 * 2);
    keyboard.play(port, 0x90, 60, 100);
    const auto x = listener.waitForCapture(8000);
    keyboard.play(port, 0x80, 60, 0);
    std::pair<float, float> peaks { 0.0f, 0.0f };
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (i < 48000 / 10)
            peaks.first = std::max(peaks.first, std::abs(x[i]));
        if (i >= 48000 * 3 / 2)
            peaks.second = std::max(peaks.second, std::abs(x[i]));
    }
    return peaks;
}
} // namespace nordpanelrun

// An organ and synth program picked whole spreads over channels 1 and 2. On
// the drawn panel, a real click on the synth's FILTER ON switches the synth's
// filter on at its lowest cutoff: the synth's attack is gone from a key held
// on the JACK keyboard, and the organ on its own channel sounds as before.
TEST_F(NordPanelRun, TheSynthsFilterOnThePanelLeavesTheOrganSounding)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(nordpanelrun::writeOrganAndSynthBundle(dataDir.getChildFile("Nord/Backup/Duo.ns4b")));
    tavreltest::JackMidiDevice keyboard("Teclado do Painel");
    ASSERT_TRUE(keyboard.ok());
    const int port = keyboard.addOutput("out");
    ASSERT_GE(port, 0);
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "nord-filter-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_LAYOUT: origin=", 20000)) << program.output();
    ASSERT_TRUE(program.waitForLine("id=jack:Teclado do Painel:out  -> LIGADA", 15000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());

    const auto add = outputlines::addGlyphOnScreen(program.output());
    ASSERT_NE(add, juce::Point<int>()) << program.output();
    desktopinput::click(add);
    ASSERT_TRUE(program.waitForLine("NORD: seletor de timbres com ", 15000)) << program.output();
    pause(600);
    desktopinput::typeText("duo");
    pause(500);
    desktopinput::pressKey(XK_Return); // the first row: the whole program
    ASSERT_TRUE(program.waitForLine("NORD: canal 1 carregou Duo (Organ A)", 10000)) << program.output();
    pause(1500);
    const auto before = nordpanelrun::peaksWhileHeld(keyboard, port);
    ASSERT_GT(before.second, 0.01f) << "the organ is not heard\n" << program.output();
    pause(1500);

    const auto layout = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(layout.valid) << program.output();
    const auto nav = mainlayout::compute(layout.input);
    ASSERT_TRUE(nav.navShown[(size_t) mainlayout::navStage]);
    desktopinput::click(layout.centreOnScreen(nav.nav[(size_t) mainlayout::navStage]));
    ASSERT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal ", 8000)) << program.output();
    ASSERT_TRUE(program.waitForLine("NORD_PAINEL: ", 5000)) << program.output();
    pause(800);
    const auto filter = faithful::boundsOf(faithful::controlTable()[132]);
    ASSERT_STREQ(faithful::controlTable()[132].label, "FILTER ON");
    desktopinput::click(nordpanelrun::panelPointOnScreen(
        program.output(), { filter.x + filter.w / 2.0f, filter.y + filter.h / 2.0f }));
    pause(800);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-filtro-do-synth.png")));

    const auto after = nordpanelrun::peaksWhileHeld(keyboard, port);
    std::cout << "[ peaks (start, organ alone) before FILTER ON " << before.first << ", " << before.second
              << "; after " << after.first << ", " << after.second << " ]\n";
    // The click reached the synth: its attack is gone from the key's start.
    EXPECT_LT(after.first, 0.8f * before.first) << "the synth's filter did not take the click";
    EXPECT_GT(after.second, 0.7f * before.second) << "the organ fell silent with the synth's filter\n" << program.output();

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

namespace nordpanelrun
{
// Starts the program on the piano chain, opens channel 1's stage-keyboard
// editor with its strip's "open" button and switches it to Full Nord.
bool openFullNord(RunningProgram& program)
{
    if (!program.start() || !program.waitForLine("console=1", 60000) || !program.waitForLine("TIMBRES_STRIPS:", 20000))
        return false;
    desktopinput::pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());
    desktopinput::click(stripButtonOnScreen(program.output(), 1, "open"));
    if (!program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000) || !overlayViewAfter(program, 0, "estudio"))
        return false;
    const int layouts = outputlines::countOf(program.output(), "NORD_BARRA: ");
    desktopinput::click(overlayButtonOnScreen(program.output(), "fullnord"));
    if (!overlayViewAfter(program, layouts, "full") || !program.waitForLine("NORD_PEDAIS: ", 5000))
        return false;
    desktopinput::pause(800);
    return true;
}

// The pad pedal's A key on screen, from the last "NORD_PEDAIS:" line.
juce::Point<int> padKeyAOnScreen(const juce::String& output)
{
    const auto line = outputlines::lastLine(output, "NORD_PEDAIS: ");
    juce::StringArray a;
    a.addTokens(outputlines::field(line, "padA"), ",", {});
    EXPECT_EQ(a.size(), 2) << line;
    if (a.size() != 2)
        return {};
    return outputlines::onScreen(output, outputlines::originOf(line),
                                 juce::Point<float>(a[0].getFloatValue(), a[1].getFloatValue()));
}

using outputsilence::silentFor;

// Whether a sound starts at the output within `ms` of this call.
bool heardWithin(const std::function<void()>& gesture, int ms)
{
    OutputListener listener;
    if (!listener.connect(10000))
        return false;
    const double before = juce::Time::getMillisecondCounterHiRes();
    gesture();
    return listener.waitForSound(ms) > before;
}
} // namespace nordpanelrun

// No channel plays a synth: SYNTH A of the panel stands on the host's pads.
// The continuous pad switched on with the pad pedal's A key is heard; a click
// on SYNTH A switches the pads off (silence after the fade) and a second click
// switches them on again at the same key, heard at the output.
TEST_F(NordPanelRun, SynthAOnThePanelSwitchesTheContinuousPadUnderRealClicks)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(padtest::makePadFolder(dataDir.getChildFile("Libraries").getChildFile("Pads"), 6.0));
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "nord-synth-pad-run.txt");
    ASSERT_TRUE(nordpanelrun::openFullNord(program)) << program.output();
    ASSERT_TRUE(nordpanelrun::silentFor(600)) << "sound before the pedal was pressed";

    const auto keyA = nordpanelrun::padKeyAOnScreen(program.output());
    EXPECT_TRUE(nordpanelrun::heardWithin([&] { desktopinput::click(keyA); }, 8000))
        << "the pad was not heard\n" << program.output();
    desktopinput::pause(1500);

    // SYNTH A: the pads go off; the pad fades out (1.6 s).
    const auto synthA = nordpanelrun::panelControlOnScreen(program.output(), "synthA");
    ASSERT_NE(synthA, juce::Point<int>());
    desktopinput::click(synthA);
    desktopinput::pause(2500);
    EXPECT_TRUE(nordpanelrun::silentFor(700)) << "the pad still sounds after SYNTH A switched it off";
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-synth-a-pad-off.png")));

    // SYNTH A again: the pad is back.
    EXPECT_TRUE(nordpanelrun::heardWithin([&] { desktopinput::click(synthA); }, 8000))
        << "SYNTH A did not switch the pad on again\n" << program.output();
    desktopinput::pause(800);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-synth-a-pad-on.png")));

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

namespace nordpanelrun
{
using outputsilence::silentWithin;
} // namespace nordpanelrun

// PANIC on the Full Nord strip, with the continuous pad switched on from the
// pad pedal: the pad stops with the instruments (silence at the output once
// its fade is over) and the MIDI is recentred, as the safety dock's PANIC does.
TEST_F(NordPanelRun, ThePanicOfTheFullNordStripStopsTheContinuousPad)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(padtest::makePadFolder(dataDir.getChildFile("Libraries").getChildFile("Pads"), 6.0));
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "nord-strip-panic-run.txt");
    ASSERT_TRUE(nordpanelrun::openFullNord(program)) << program.output();
    ASSERT_TRUE(nordpanelrun::silentFor(600)) << "sound before the pedal was pressed";

    const auto keyA = nordpanelrun::padKeyAOnScreen(program.output());
    ASSERT_TRUE(nordpanelrun::heardWithin([&] { desktopinput::click(keyA); }, 8000))
        << "the pad was not heard\n" << program.output();
    desktopinput::pause(1500);
    ASSERT_FALSE(nordpanelrun::silentFor(300)) << "the pad stopped by itself";

    const int recentred = outputlines::countOf(program.output(), "MIDI SAFETY: transporte recentralizado");
    desktopinput::click(nordpanelrun::stripItemOnScreen(program.output(), "panic"));
    ASSERT_TRUE(program.waitForLine("PANIC: barra do Full Nord", 5000)) << program.output();
    EXPECT_TRUE(nordpanelrun::silentWithin(6000, 700)) << "the pad still sounds after PANIC\n" << program.output();
    EXPECT_GT(outputlines::countOf(program.output(), "MIDI SAFETY: transporte recentralizado"), recentred)
        << "PANIC did not recentre the MIDI";
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-panico-da-faixa.png")));

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

// With no pad installed, the pad pedal's keys reach for a pad that is not
// there: a click on one opens the pad window's "not installed" message (the
// pad window is asked for, the box is drawn), and the key stays off.
TEST_F(NordPanelRun, APadKeyWithNoPadInstalledShowsThatNoPadIsInstalled)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "nord-pad-missing-run.txt");
    ASSERT_TRUE(nordpanelrun::openFullNord(program)) << program.output();
    const int asked = outputlines::countOf(program.output(), "PAD_CONTINUO: showPadWindow visible=0");
    desktopinput::click(nordpanelrun::padKeyAOnScreen(program.output()));
    EXPECT_TRUE(outputlines::waitUntil(
        [&] { return outputlines::countOf(program.output(), "PAD_CONTINUO: showPadWindow visible=0") > asked; }, 5000))
        << program.output();
    desktopinput::pause(800);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-pad-nao-instalado.png")));
    EXPECT_TRUE(nordpanelrun::silentFor(600)) << "a pad sounds though none is installed";

    desktopinput::pressKey(XK_Escape);
    desktopinput::pause(400);
    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    EXPECT_GT(shots.getChildFile("nord-pad-nao-instalado.png").getSize(), 1000);
}

namespace nordpanelrun
{
// The length on screen of the expression bar's red fill, along its track's
// middle row (the track is 4 px tall, 5 px above the bar's bottom, in the
// bar's own pixels; the window's scale stretches them).
int expressionFillOnScreen(const juce::Rectangle<int>& bar, float scale)
{
    const auto shot = desktopinput::screenshot();
    const int y = bar.getBottom() - juce::roundToInt(5.0f * scale);
    int red = 0;
    for (int x = bar.getX(); x < bar.getRight(); ++x)
    {
        const auto c = shot.getPixelAt(x, y);
        if (c.getRed() > 170 && c.getGreen() < 90 && c.getBlue() < 110)
            ++red;
    }
    return red;
}
} // namespace nordpanelrun

// The on-screen expression bar of Full Nord, dragged with the mouse from its
// left end to about 60 % and let go: after the release it still shows the
// value the drag reached (the red fill covers about 60 % of its track), as
// the engine keeps it; dragged back to the left end it shows nothing.
TEST_F(NordPanelRun, TheExpressionBarKeepsTheValueItWasDraggedTo)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(nordpanelrun::savePianoChain(settingsDir, dataDir.getChildFile("Nord/Piano/Grand A.npno")));
    const auto shots = desktopinput::screenshotFolder();

    RunningProgram program(dir / "nord-expression-run.txt");
    ASSERT_TRUE(nordpanelrun::openFullNord(program)) << program.output();
    const auto line = outputlines::lastLine(program.output(), "NORD_FAIXA: ");
    const auto bar = nordpanelrun::onScreen(program.output(), outputlines::originOf(line),
                                            outputlines::rect(outputlines::field(line, " pedal")));
    ASSERT_GT(bar.getWidth(), 40) << line;
    const auto local = outputlines::rect(outputlines::field(line, " pedal"));
    const float scale = (float) bar.getWidth() / (float) local.getWidth();

    const juce::Point<int> start(bar.getX() + 2, bar.getCentreY());
    const int reach = juce::roundToInt((float) bar.getWidth() * 0.6f) - 2;
    ASSERT_TRUE(desktopinput::pressAndHold(start, 300, { reach, 0 }));
    desktopinput::pause(1000); // the editor's refresh runs 15 times a second
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-expressao-solta.png")));
    const int fill = nordpanelrun::expressionFillOnScreen(bar, scale);
    const float track = (float) bar.getWidth() - 4.0f * scale;
    EXPECT_NEAR((float) fill / track, 0.6f, 0.06f) << "fill " << fill << " px of " << track << "\n" << line;

    ASSERT_TRUE(desktopinput::pressAndHold({ bar.getX() + reach, bar.getCentreY() }, 300, { -reach - 10, 0 }));
    desktopinput::pause(1000);
    EXPECT_EQ(nordpanelrun::expressionFillOnScreen(bar, scale), 0);

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}
