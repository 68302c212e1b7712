// The live scenes in the real program under real keys: the scene that was
// active at the last run comes back at start-up (a scene without a state page
// gets one from the engine), the number keys recall scenes, an empty slot is
// only reported, "Salvar" captures into the active scene, and a scenes file of
// a newer schema is never written.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"
#include "SavedChain.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <thread>

using namespace programrun;

namespace
{
void rest(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Two scenes kept by an older version without state pages: their mixer values only.
const char* twoLegacyScenes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<LIVESCENES schema=\"3\" active=\"0\">"
                              "<SCENE index=\"0\" filled=\"1\" name=\"Louvor\" transition=\"0\">"
                              "<LIVE gain=\"1\" gtransp=\"0\" rvbreturn=\"0.72\"/><L i=\"0\" vol=\"0.6\"/></SCENE>"
                              "<SCENE index=\"1\" filled=\"1\" name=\"Ceia\" transition=\"0\">"
                              "<LIVE gain=\"0.8\" gtransp=\"2\" rvbreturn=\"0.5\"/><L i=\"0\" vol=\"0.3\"/></SCENE>"
                              "</LIVESCENES>\n";
} // namespace

class SceneKeysRun : public ProgramRunInWindow
{
protected:
    void start(RunningProgram& program)
    {
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
        ASSERT_TRUE(program.waitForLine("console=1", 20000)) << program.output();
        rest(1500);
    }
    juce::Point<int> blankPoint(RunningProgram& program)
    {
        const auto l = layoutonscreen::lastLayout(program.output());
        const auto r = l.compute();
        return l.toScreen({ (r.deviceInfoBar.getRight() + r.statusPill.getX()) / 2, 30 });
    }
    void press(RunningProgram& program, unsigned long key, const juce::String& line)
    {
        SCOPED_TRACE(line);
        const int before = occurrencesIn(program.output(), line);
        desktopinput::pressKey(key);
        EXPECT_TRUE(waitForMoreOf(program, line, before)) << program.output();
    }
    juce::File scenesFile() const { return settingsDir.getChildFile("live-scenes.xml"); }
};

TEST_F(SceneKeysRun, StartupRecallKeysAndSaveUnderRealInput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(settingsDir.createDirectory());
    ASSERT_TRUE(scenesFile().replaceWithText(twoLegacyScenes));
    RunningProgram program(dir / "run.txt");
    start(program);
    ASSERT_TRUE(waitForMoreOf(program, "LIVE: cena ativa legada ganhou pagina de audio ", 0, 30000)) << program.output();
    EXPECT_TRUE(program.output().contains("LIVE: cena 1 aplicada")) << program.output();

    desktopinput::click(blankPoint(program));
    press(program, XK_2, "LIVE: cena 2 aplicada");
    press(program, XK_1, "LIVE: cena 1 aplicada");
    press(program, XK_5, "LIVE: cena 5 vazia; atalho ignorado");
    rest(300);
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("scenes-keys.png")));

    // "Salvar" captures the sound into the active scene.
    const auto l = layoutonscreen::lastLayout(program.output());
    const int saved = occurrencesIn(program.output(), "LIVE: cena 1 gravada");
    desktopinput::click(l.centreOnScreen(l.compute().saveButton));
    EXPECT_TRUE(waitForMoreOf(program, "LIVE: cena 1 gravada", saved)) << program.output();
    rest(300);

    const auto xml = juce::parseXML(scenesFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("schema"), 3);
    EXPECT_EQ(xml->getIntAttribute("active"), 0);
    const auto* engine = xml->getChildElement(0)->getChildByName("ENGINE");
    ASSERT_NE(engine, nullptr);
    const auto page = settingsDir.getChildFile("live-scene-pages")
                          .getChildFile(engine->getStringAttribute("sha256") + ".tavrelscene");
    EXPECT_TRUE(page.existsAsFile());
    // The legacy second scene got its own page when the recall of the first left it.
    const auto* second = xml->getChildElement(1)->getChildByName("ENGINE");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(settingsDir.getChildFile("live-scene-pages")
                    .getChildFile(second->getStringAttribute("sha256") + ".tavrelscene")
                    .existsAsFile());
    EXPECT_EQ(xml->getChildElement(1)->getStringAttribute("name"), "Ceia");

    // The recall is the sound the program keeps: "2" puts scene 2's transpose
    // (two semitones up, scene 1 has none) into the engine, and the chain
    // saved at the quit carries it.
    desktopinput::click(blankPoint(program));
    press(program, XK_2, "LIVE: cena 2 aplicada");
    rest(300);
    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    const auto engineState = savedchain::savedEngineState(settingsDir);
    ASSERT_NE(engineState, nullptr) << settingsValue("chain");
    EXPECT_EQ(engineState->getIntAttribute("gtransp", -99), 2) << "scene 2 recalled, its transpose not kept\n"
                                                              << engineState->toString();
}

TEST_F(SceneKeysRun, ANewerScenesFileIsReadNeverWritten)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(settingsDir.createDirectory());
    const juce::String newer = "<LIVESCENES schema=\"4\" active=\"0\"><SCENE index=\"0\" filled=\"1\"/></LIVESCENES>";
    ASSERT_TRUE(scenesFile().replaceWithText(newer));
    RunningProgram program(dir / "run.txt");
    start(program);
    EXPECT_TRUE(program.output().contains(
        "LIVE: arquivo de cenas e de uma versao mais nova (schema 4); leitura e gravacao suspensas"))
        << program.output();
    // The start-up warning names the scenes; "Entendi" (Escape) lets the window be used.
    EXPECT_TRUE(program.waitForWindowTitle(juce::String::fromUTF8("Arquivo de uma vers\xc3\xa3o mais nova"), 15000))
        << program.windowTitles().joinIntoString("|");
    desktopinput::click(blankPoint(program)); // the keys go where the pointer is
    desktopinput::pressKey(XK_Escape);
    rest(500);
    // The box's window took the keyboard focus with it: give it back to the main window.
    desktopinput::focusWindowOf(program.processId());
    desktopinput::click(blankPoint(program));
    press(program, XK_1, "LIVE: cena 1 vazia; atalho ignorado");
    const auto l = layoutonscreen::lastLayout(program.output());
    desktopinput::click(l.centreOnScreen(l.compute().saveButton));
    EXPECT_TRUE(waitForMoreOf(
        program, "LIVE: gravacao ignorada, o arquivo de cenas em disco e de uma versao mais nova ou esta ilegivel", 0))
        << program.output();
    EXPECT_EQ(scenesFile().loadFileAsString(), newer);
    program.closeMainWindow();
}
