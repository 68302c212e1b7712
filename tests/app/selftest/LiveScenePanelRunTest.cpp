// The Live mode bar in the real program under a real pointer and keyboard:
// a tap on an empty scene prepares it and SALVAR saves into it, a tap recalls,
// the scene menu renames (right click) and a long press opens it too (a drag
// before the long press is a tap), LIMPAR
// asks before deleting and Escape keeps the scene, and the main window's own
// scene actions prepare a new scene, tap the tempo into the active scene and
// zero all timbres. What the bar says is in the program's log.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"

#include "main/LiveSceneActions.h"
#include "scenes/LiveSceneLayout.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <thread>

using namespace programrun;

namespace
{
using desktopinput::pause;

juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace

class LiveScenePanelRun : public ProgramRun
{
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        // Narrower than 900 px: the header's "Live" button opens the Live bar.
        ::setenv("TAVRELDAW_QA_WINDOW", "880x700", 1);
    }
    void TearDown() override
    {
        ::unsetenv("TAVRELDAW_QA_WINDOW");
        ProgramRun::TearDown();
    }

    juce::File scenesFile() const { return settingsDir.getChildFile("live-scenes.xml"); }

    // The screen centres of the bar's controls as the program lays them out now.
    struct OnScreen
    {
        std::array<juce::Point<int>, kSceneSlots> scenes {};
        juce::Point<int> record, clear, newScene, zeroAll, tapTempo;
    };
    OnScreen controls(RunningProgram& program)
    {
        const auto l = layoutonscreen::lastLayout(program.output());
        EXPECT_TRUE(l.valid);
        EXPECT_TRUE(l.input.liveScenePanelVisible);
        const auto r = l.compute();
        const auto panel = r.liveScenePanel;
        const auto p = LiveScenePlacement::place(panel);
        OnScreen s;
        for (int i = 0; i < kSceneSlots; ++i)
            s.scenes[(size_t) i] = l.centreOnScreen(p.scenes[(size_t) i] + panel.getPosition());
        s.record = l.centreOnScreen(p.record + panel.getPosition());
        s.clear = l.centreOnScreen(p.clear + panel.getPosition());
        const auto a = LiveSceneActions::computeLayout(r.liveSceneActions.withZeroOrigin());
        const auto at = r.liveSceneActions.getPosition();
        s.newScene = l.centreOnScreen(a.newScene + at);
        s.zeroAll = l.centreOnScreen(a.zeroAll + at);
        s.tapTempo = l.centreOnScreen(a.tapTempo + at);
        return s;
    }

    // Does something and waits for the log line it must give.
    void expectLine(RunningProgram& program, const juce::String& line, const std::function<void()>& act)
    {
        SCOPED_TRACE(line);
        const int before = occurrencesIn(program.output(), line);
        act();
        EXPECT_TRUE(waitForMoreOf(program, line, before)) << program.output();
    }

    std::unique_ptr<juce::XmlElement> sceneXml(int index)
    {
        auto xml = juce::parseXML(scenesFile());
        if (xml == nullptr)
            return {};
        for (auto* scene : xml->getChildWithTagNameIterator("SCENE"))
            if (scene->getIntAttribute("index", -1) == index)
                return std::make_unique<juce::XmlElement>(*scene);
        return {};
    }
};

TEST_F(LiveScenePanelRun, GesturesOfTheLiveBarReachTheSceneStore)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    RunningProgram program(dir / "run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("console=1", 20000)) << program.output();
    pause(2500);

    // Open the Live bar with the header's "Live" button.
    {
        const auto l = layoutonscreen::lastLayout(program.output());
        const auto r = l.compute();
        ASSERT_FALSE(r.desktopShell);
        expectLine(program, "NAV: Live aberto",
                   [&] { desktopinput::click(l.centreOnScreen(r.nav[(size_t) mainlayout::navLive])); });
        ASSERT_TRUE(program.waitForLine("live=1", 10000)) << program.output();
        pause(500);
    }
    auto c = controls(program);

    // An empty scene becomes the prepared target; GRAVAR (now "SALVAR") saves into it at once.
    expectLine(program, "LIVE: cena 4 preparada como pagina vazia", [&] { desktopinput::click(c.scenes[3]); });
    expectLine(program, "LIVE: cena 4 gravada", [&] { desktopinput::click(c.record); });
    ASSERT_NE(sceneXml(3), nullptr);
    EXPECT_TRUE(sceneXml(3)->getBoolAttribute("filled"));

    // "NOVA" prepares the first empty scene; a tap on scene 4 brings its sound back.
    expectLine(program, "LIVE: cena 1 preparada como pagina vazia", [&] { desktopinput::click(c.newScene); });
    expectLine(program, "LIVE: cena 4 aplicada", [&] { desktopinput::click(c.scenes[3]); });

    // A right click opens the scene menu: "Renomear cena…" by the keyboard, then a name.
    desktopinput::rightClick(c.scenes[3]);
    pause(600);
    desktopinput::pressKey(XK_Down);
    desktopinput::pressKey(XK_Return);
    pause(600);
    for (auto key : { XK_h, XK_i, XK_n, XK_o })
        desktopinput::pressKey(key);
    desktopinput::pressKey(XK_Return);
    pause(600);
    ASSERT_NE(sceneXml(3), nullptr);
    EXPECT_EQ(sceneXml(3)->getStringAttribute("name"), "hino") << scenesFile().loadFileAsString();

    // The menu's second item asks before deleting; Escape answers "Cancelar".
    desktopinput::rightClick(c.scenes[3]);
    pause(600);
    desktopinput::pressKey(XK_Down);
    desktopinput::pressKey(XK_Down);
    desktopinput::pressKey(XK_Return);
    EXPECT_TRUE(program.waitForWindowTitle("Apagar cena 4", 10000)) << program.windowTitles().joinIntoString("|");
    pause(400);
    desktopinput::pressKey(XK_Escape);
    pause(600);
    desktopinput::focusWindowOf(program.processId()); // the box took the keyboard focus with it

    // A long press opens the same menu and recalls nothing; Escape closes it.
    {
        const int recalls = occurrencesIn(program.output(), "LIVE: cena 4 aplicada");
        desktopinput::pressAndHold(c.scenes[3], 900);
        pause(600);
        desktopinput::pressKey(XK_Escape);
        pause(300);
        EXPECT_EQ(occurrencesIn(program.output(), "LIVE: cena 4 aplicada"), recalls) << program.output();
    }
    // Moving more than 10 px before the 550 ms cancels the long press: the release is a tap.
    expectLine(program, "LIVE: cena 4 aplicada", [&] { desktopinput::pressAndHold(c.scenes[3], 900, { 14, 0 }); });

    // LIMPAR: an empty scene only says so; a used one asks first, and Escape keeps it.
    desktopinput::click(c.clear);
    expectLine(program, utf8("LIVE: painel: CENA 7 EST\xc3\x81 VAZIA"), [&] { desktopinput::click(c.scenes[6]); });
    desktopinput::click(c.scenes[3]);
    EXPECT_TRUE(program.waitForWindowTitle("Apagar cena 4", 10000)) << program.windowTitles().joinIntoString("|");
    pause(400);
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("live-scene-delete.png")));
    desktopinput::pressKey(XK_Escape);
    pause(600);
    desktopinput::focusWindowOf(program.processId());
    EXPECT_FALSE(program.output().contains("LIVE: cena 4 apagada"));
    EXPECT_TRUE(sceneXml(3)->getBoolAttribute("filled"));

    // Tap tempo into the active scene: four taps 500 ms apart give about 120 BPM.
    expectLine(program, "LIVE: cena 4 aplicada", [&] { desktopinput::click(c.scenes[3]); });
    for (int i = 0; i < 4; ++i)
    {
        desktopinput::click(c.tapTempo);
        pause(500 - 300); // a click itself takes about 300 ms
    }
    pause(500);
    ASSERT_NE(sceneXml(3), nullptr);
    EXPECT_NEAR(sceneXml(3)->getDoubleAttribute("bpm"), 120.0, 20.0) << scenesFile().loadFileAsString();

    pause(2800); // the last warning has gone: the bar shows its hint line
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("live-scene-panel.png")));

    // "ZERAR" asks first; Return answers "Zerar": the sound empties, the scenes stay.
    desktopinput::click(c.zeroAll);
    EXPECT_TRUE(program.waitForWindowTitle("Zerar todos os timbres", 10000)) << program.windowTitles().joinIntoString("|");
    pause(400);
    expectLine(program, "LIVE: painel: TIMBRES ZERADOS - CENAS SALVAS PRESERVADAS",
               [&] { desktopinput::pressKey(XK_Return); });
    EXPECT_TRUE(program.output().contains("LIVE: todos os timbres e canais foram zerados")) << program.output();
    EXPECT_TRUE(sceneXml(3)->getBoolAttribute("filled"));
    auto xml = juce::parseXML(scenesFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("active", -7), -1);
    program.closeMainWindow();
}

TEST_F(LiveScenePanelRun, ANewerScenesFileIsNamedInTheStartupWarning)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(settingsDir.createDirectory());
    ASSERT_TRUE(scenesFile().replaceWithText("<LIVESCENES schema=\"9\" active=\"0\"/>"));
    RunningProgram program(dir / "run.txt");
    ASSERT_TRUE(program.start());
    const auto title = utf8("Arquivo de uma vers\xc3\xa3o mais nova");
    EXPECT_TRUE(program.waitForWindowTitle(title, 60000)) << program.windowTitles().joinIntoString("|")
                                                         << program.output();
    EXPECT_TRUE(program.output().contains("AVISO: " + title)) << program.output();
    program.closeMainWindow();
}
