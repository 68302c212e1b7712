// The MIDI mapping page in the real program, driven with the X server's
// pointer and keyboard: keys typed in its search box filter the catalogue, a
// click chooses "Tap tempo", "Modo de aprendizado" arms learning, a note
// played on a JACK keyboard binds it (the note map on disk holds it and the
// row shows it), and "Limpar mapas" clicked twice clears both maps on disk.
// Screenshots are left under the build folder.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"
#include "midi/ui/MidiMappingPanelLayout.h"
#include "support/JackMidiDevice.h"

#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <thread>

using namespace programrun;

namespace
{
// The page lies over the content below the header; its own rules place its parts.
struct MappingPageOnScreen
{
    layoutonscreen::ProgramLayout program;
    juce::Rectangle<int> page;
    mappinglayout::Areas areas;

    explicit MappingPageOnScreen(const juce::String& output) : program(layoutonscreen::lastLayout(output))
    {
        const auto r = program.compute();
        page = r.content.withTrimmedTop(r.headerHeight);
        areas = mappinglayout::compute(page.getWidth(), page.getHeight());
    }
    juce::Point<int> at(juce::Point<int> inPage) const { return program.toScreen(page.getPosition() + inPage); }
    juce::Point<int> centre(juce::Rectangle<int> inPage) const { return at(inPage.getCentre()); }
    // A point in the COMANDO column of a visible row slot.
    juce::Point<int> row(int slot, int visibleRows) const
    {
        const auto r = mappinglayout::rowBounds(areas.list, visibleRows, slot);
        return at({ r.getX() + 80, r.getCentreY() });
    }
};

// The note map file binds note 60 on this channel to tap tempo (action 8).
bool noteMapBindsTapTempo(const juce::File& file, int channel = 1)
{
    const auto root = juce::parseXML(file);
    if (root == nullptr)
        return false;
    for (auto* e : root->getChildIterator())
        if (e->getIntAttribute("note", -1) == 60 && e->getIntAttribute("channel") == channel
            && e->getIntAttribute("action") == 8)
            return true;
    return false;
}

// Waits until the note map file binds note 60 on the channel to tap tempo.
bool waitForTapTempoOn(const juce::File& file, int channel, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!noteMapBindsTapTempo(file, channel))
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Opens the page the way a player does: "Mapear MIDI" in the navigation arms
// learn mode, and "Mapeamentos" beside the learn buttons opens the page.
void openPageByClicks(RunningProgram& program)
{
    const auto clickNav = [&](mainlayout::NavButton button) {
        const auto l = layoutonscreen::lastLayout(program.output());
        ASSERT_TRUE(l.valid) << program.output();
        const auto r = l.compute();
        ASSERT_TRUE(r.navShown[(size_t) button]) << button;
        desktopinput::click(l.centreOnScreen(r.nav[(size_t) button]));
    };
    clickNav(mainlayout::navMidi);
    ASSERT_TRUE(program.waitForLine("NAV: Mapear MIDI aberto", 5000)) << program.output();
    desktopinput::pause(500);
    clickNav(mainlayout::navMappings);
    ASSERT_TRUE(program.waitForLine("NAV: mapeamentos MIDI aberto", 5000)) << program.output();
    desktopinput::pause(800);
}
} // namespace

TEST_F(ProgramRun, MappingPageLearnsAndClearsWithPointerAndKeys)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x720");
    tavreltest::JackMidiDevice keyboard("Teclado de Teste");
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);
    const auto noteMap = settingsDir.getChildFile("midi-note-map.xml");

    RunningProgram program(dir / "mapping.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("id=jack:Teclado de Teste:out  -> LIGADA", 15000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    ASSERT_TRUE(desktopinput::focusWindowOf(program.processId()));
    openPageByClicks(program);
    if (HasFatalFailure())
        return;
    const MappingPageOnScreen p(program.output());
    ASSERT_TRUE(p.program.valid) << program.output();
    EXPECT_TRUE(desktopinput::saveShot("mapping-page-aberta"));

    // The catalogue as listed: the page background, then "Todos" selected.
    const auto background = desktopinput::pixelAt(p.at({ p.page.getWidth() - 3, p.page.getHeight() - 3 }));
    EXPECT_LT(background.getBrightness(), 0.1f) << background.toString();

    // Keys in the search box filter the table down to "Tap tempo".
    desktopinput::click(p.centre(p.areas.search));
    desktopinput::pause(200);
    for (const auto key : { XK_t, XK_a, XK_p, XK_space, XK_t, XK_e })
    {
        desktopinput::pressKey(key);
        desktopinput::pause(60);
    }
    desktopinput::pause(300);
    desktopinput::click(p.row(0, 1));
    ASSERT_TRUE(program.waitForLine("MIDI MAP: pagina: comando escolhido: Tap tempo", 5000)) << program.output();

    // Learning on with the row chosen: it becomes the learn target; a note binds it.
    desktopinput::click(p.centre(p.areas.learnMode));
    ASSERT_TRUE(program.waitForLine("MIDI MAP: pagina: aprendizado ligado", 5000)) << program.output();
    desktopinput::pause(300);
    keyboard.play(out, 0x90, 60, 100);
    desktopinput::pause(40);
    keyboard.play(out, 0x80, 60, 0);
    EXPECT_TRUE(waitForFileText(noteMap, "note=\"60\"", 5000)) << noteMap.loadFileAsString() << "\n"
                                                               << program.output();
    EXPECT_TRUE(noteMapBindsTapTempo(noteMap)) << noteMap.loadFileAsString();
    desktopinput::pause(1500); // the page's next rebuild shows the binding
    EXPECT_TRUE(desktopinput::saveShot("mapping-page-aprendido"));
    desktopinput::click(p.centre(p.areas.learnMode));
    ASSERT_TRUE(program.waitForLine("MIDI MAP: pagina: aprendizado desligado", 5000)) << program.output();

    // "Limpar mapas" twice: both maps on disk are emptied.
    desktopinput::click(p.centre(p.areas.clearMaps));
    ASSERT_TRUE(program.waitForLine("MIDI MAP: pagina: limpar", 5000)) << program.output();
    desktopinput::pause(300);
    EXPECT_TRUE(desktopinput::saveShot("mapping-page-confirmar-limpeza"));
    desktopinput::click(p.centre(p.areas.clearMaps));
    ASSERT_TRUE(program.waitForLine("MIDI MAP: todos os mapeamentos foram apagados", 5000)) << program.output();
    desktopinput::pause(500);
    EXPECT_FALSE(noteMapBindsTapTempo(noteMap)) << noteMap.loadFileAsString();
    EXPECT_TRUE(desktopinput::saveShot("mapping-page-limpa"));

    ASSERT_TRUE(program.closeMainWindow());
    EXPECT_TRUE(program.waitForExit(30000)) << program.output();
}

// The way to the page and back, clicked as a player does: "Mapear MIDI" opens
// learn mode, "Mapeamentos" beside the learn buttons ends it and opens the
// page, and "Mesa" closes the page again, back on the console.
TEST_F(ProgramRun, MappingPageOpensBesideTheLearnButtonsAndMesaClosesIt)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x720");
    RunningProgram program(dir / "mapping-nav.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    ASSERT_TRUE(desktopinput::focusWindowOf(program.processId()));
    auto clickNav = [&](mainlayout::NavButton button) {
        const auto l = layoutonscreen::lastLayout(program.output());
        ASSERT_TRUE(l.valid) << program.output();
        const auto r = l.compute();
        ASSERT_TRUE(r.navShown[(size_t) button]) << button;
        desktopinput::click(l.centreOnScreen(r.nav[(size_t) button]));
    };

    clickNav(mainlayout::navMidi);
    ASSERT_TRUE(program.waitForLine("NAV: Mapear MIDI aberto", 5000)) << program.output();
    desktopinput::pause(500);
    EXPECT_TRUE(desktopinput::saveShot("mapping-page-entrada-no-aprendizado"));
    clickNav(mainlayout::navMappings);
    ASSERT_TRUE(program.waitForLine("NAV: mapeamentos MIDI aberto", 5000)) << program.output();
    EXPECT_TRUE(program.output().contains("MIDI MAP: mapas salvos com sucesso ao concluir")) << program.output();
    desktopinput::pause(800);
    EXPECT_TRUE(desktopinput::saveShot("mapping-page-aberta-pela-janela"));
    // The page's own title card, a wine-red gradient where the console had its strips.
    const MappingPageOnScreen p(program.output());
    ASSERT_TRUE(p.program.valid) << program.output();
    const auto title = desktopinput::pixelAt(p.at({ p.areas.header.getX() + 8, p.areas.header.getCentreY() }));
    EXPECT_GT(title.getRed(), title.getGreen() + 20) << title.toString();

    clickNav(mainlayout::navLive); // "Mesa"
    ASSERT_TRUE(program.waitForLine("NAV: mapeamentos MIDI fechado", 5000)) << program.output();
    desktopinput::pause(500);
    EXPECT_TRUE(desktopinput::saveShot("mapping-page-fechada-pela-mesa"));
    const auto after = desktopinput::pixelAt(p.at({ p.areas.header.getX() + 8, p.areas.header.getCentreY() }));
    EXPECT_NE(after.getARGB(), title.getARGB()) << "the page still shows";

    ASSERT_TRUE(program.closeMainWindow());
    EXPECT_TRUE(program.waitForExit(30000)) << program.output();
}

// A JACK keyboard just learned on the page, then its binding edited in the
// page's detail card (the channel box opened by a click, one step down with
// the arrow key, Return) and "Salvar alterações" clicked: the save finds the
// keyboard the program reads through JACK, and the note map on disk binds
// the key on the new channel (a refused save leaves it on the old one).
TEST_F(ProgramRun, MappingPageSavesTheBindingOfAJackKeyboardJustLearned)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x720");
    tavreltest::JackMidiDevice keyboard("Teclado de Teste");
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);
    const auto noteMap = settingsDir.getChildFile("midi-note-map.xml");

    RunningProgram program(dir / "mapping-save.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("id=jack:Teclado de Teste:out  -> LIGADA", 15000)) << program.output();
    desktopinput::pause(2500); // the splash goes
    ASSERT_TRUE(desktopinput::focusWindowOf(program.processId()));
    openPageByClicks(program);
    if (HasFatalFailure())
        return;
    const MappingPageOnScreen p(program.output());
    ASSERT_TRUE(p.program.valid) << program.output();

    // "Tap tempo" found by the search box and learned from the keyboard's C4.
    desktopinput::click(p.centre(p.areas.search));
    desktopinput::pause(200);
    for (const auto key : { XK_t, XK_a, XK_p, XK_space, XK_t, XK_e })
    {
        desktopinput::pressKey(key);
        desktopinput::pause(60);
    }
    desktopinput::pause(300);
    desktopinput::click(p.row(0, 1));
    ASSERT_TRUE(program.waitForLine("MIDI MAP: pagina: comando escolhido: Tap tempo", 5000)) << program.output();
    desktopinput::click(p.centre(p.areas.learnMode));
    ASSERT_TRUE(program.waitForLine("MIDI MAP: pagina: aprendizado ligado", 5000)) << program.output();
    desktopinput::pause(300);
    keyboard.play(out, 0x90, 60, 100);
    desktopinput::pause(40);
    keyboard.play(out, 0x80, 60, 0);
    ASSERT_TRUE(waitForTapTempoOn(noteMap, 1, 5000)) << noteMap.loadFileAsString() << "\n" << program.output();
    desktopinput::click(p.centre(p.areas.learnMode));
    ASSERT_TRUE(program.waitForLine("MIDI MAP: pagina: aprendizado desligado", 5000)) << program.output();
    // The row chosen again: the detail card shows the learned binding.
    const int chosen = occurrencesIn(program.output(), "MIDI MAP: pagina: comando escolhido: Tap tempo");
    desktopinput::click(p.row(0, 1));
    ASSERT_TRUE(waitForMoreOf(program, "MIDI MAP: pagina: comando escolhido: Tap tempo", chosen, 5000))
        << program.output();
    desktopinput::pause(500);

    // Channel 1 -> 2 in the detail card (its box opened by a click, one step
    // down, Return), then "Salvar alterações".
    desktopinput::click(p.centre(p.areas.fieldBoxes[1]));
    desktopinput::pause(600);
    desktopinput::pressKey(XK_Down);
    desktopinput::pause(80);
    desktopinput::pressKey(XK_Return);
    desktopinput::pause(400);
    EXPECT_TRUE(desktopinput::saveShot("mapping-page-antes-de-salvar"));
    desktopinput::click(p.centre(p.areas.save));
    ASSERT_TRUE(program.waitForLine("MIDI MAP: pagina: salvar: Tap tempo Nota 60 canal 2", 5000)) << program.output();
    EXPECT_TRUE(waitForTapTempoOn(noteMap, 2, 5000)) << "the save was refused\n"
                                                     << noteMap.loadFileAsString() << "\n"
                                                     << program.output();
    EXPECT_FALSE(noteMapBindsTapTempo(noteMap, 1)) << noteMap.loadFileAsString();
    EXPECT_TRUE(desktopinput::saveShot("mapping-page-salvo"));

    ASSERT_TRUE(program.closeMainWindow());
    EXPECT_TRUE(program.waitForExit(30000)) << program.output();
}
