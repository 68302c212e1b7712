// The scenes page and the header's scene strip in the real program under real
// pointer and key input: the strip's icon opens the page, "Salvar som atual"
// records a scene (a used one only at the second press), the song typed in
// the card is stored, a click on a recorded row and the step buttons recall,
// and a chip of the strip recalls while the mixer shows. The scenes file holds
// what the page made. Screenshots of the page and the strip are left under
// the build folder.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"
#include "scenes/ScenesPageLayout.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <thread>

using namespace programrun;

namespace scenespagerun
{
using desktopinput::pause;

// The scale the main window gives the scene views.
float sceneScale(const mainlayout::Input& in)
{
    return juce::jlimit(0.44f, 1.4f, juce::jmin((float) in.height / 900.0f, (float) in.width / 1600.0f));
}

// Where the page lies in the main component, and its layout rules.
struct ScenesPageOnScreen
{
    layoutonscreen::ProgramLayout program;
    juce::Rectangle<int> bounds;

    explicit ScenesPageOnScreen(const layoutonscreen::ProgramLayout& l) : program(l)
    {
        const auto r = l.compute();
        bounds = r.content.withTrimmedTop(r.headerHeight);
    }
    ScenesPageLayout layout(bool selectedUsed) const
    {
        return computeScenesPageLayout(bounds.withZeroOrigin(), sceneScale(program.input), selectedUsed);
    }
    juce::Point<int> at(juce::Rectangle<int> inPage) const
    {
        return program.toScreen(bounds.getPosition() + inPage.getCentre());
    }
};
} // namespace scenespagerun

class ScenesPageRun : public ProgramRun
{
protected:
    void TearDown() override
    {
        ::unsetenv("TAVRELDAW_QA_WINDOW");
        ProgramRun::TearDown();
    }
    void clickAndWait(RunningProgram& program, juce::Point<int> at, const juce::String& line, int times = 1)
    {
        SCOPED_TRACE(line);
        const int before = program.countInOutput(line);
        desktopinput::click(at);
        EXPECT_TRUE(program.waitForCount(line, before + times, 15000)) << program.output();
        scenespagerun::pause(400);
    }
    juce::File scenesFile() const { return settingsDir.getChildFile("live-scenes.xml"); }
};

TEST_F(ScenesPageRun, ASceneMadeOnThePageIsStoredAndRecallsFromPageAndStrip)
{
    using namespace scenespagerun;
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ::setenv("TAVRELDAW_QA_WINDOW", "1280x720", 1);
    RunningProgram program(dir / "run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    pause(2000);

    // The strip with nothing recorded: its icon opens the page.
    auto l = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(l.valid) << program.output();
    auto r = l.compute();
    ASSERT_TRUE(r.sceneStripShown && r.consoleBandShown) << "no room for the strip at 1280x720";
    const auto strip = r.sceneStrip;
    const int iconSide = juce::jmin(strip.getWidth(), strip.getHeight());
    const auto stripIcon = strip.withWidth(iconSide);
    ASSERT_TRUE(desktopinput::savePng(desktopinput::screenshot().getClippedImage(l.areaOnScreen(strip)),
                                      desktopinput::screenshotFolder().getChildFile("scene-strip-empty.png")));
    clickAndWait(program, l.centreOnScreen(stripIcon), "NAV: Cenas");

    l = layoutonscreen::lastLayout(program.output());
    const ScenesPageOnScreen page(l);
    const auto empty = page.layout(false);
    const auto used = page.layout(true);

    // Scene 1 (selected first) is empty: one press records it.
    clickAndWait(program, page.at(empty.saveButton), "LIVE: cena 1 gravada");
    // A recorded scene: the first press only asks, the second records.
    const int saved = program.countInOutput("LIVE: cena 1 gravada");
    desktopinput::click(page.at(used.saveButton));
    pause(800);
    EXPECT_EQ(program.countInOutput("LIVE: cena 1 gravada"), saved) << "one press must not replace a recorded scene";
    clickAndWait(program, page.at(used.saveButton), "LIVE: cena 1 gravada");

    // The song typed in the card is written to the scenes file.
    desktopinput::click(page.at(used.song));
    pause(200);
    desktopinput::pressKey(XK_End);
    for (int i = 0; i < 24; ++i)
        desktopinput::pressKey(XK_BackSpace);
    for (auto key : { XK_h, XK_i, XK_n, XK_o })
        desktopinput::pressKey(key);
    desktopinput::pressKey(XK_Return);
    EXPECT_TRUE(waitForFileText(scenesFile(), "song=\"hino\"", 10000)) << scenesFile().loadFileAsString();

    // Scene 2: a click on its empty row selects it without a recall; one press records it.
    const int recalls = program.countInOutput("LIVE: cena 2 aplicada");
    desktopinput::click(page.at(used.rows[1]));
    pause(500);
    EXPECT_EQ(program.countInOutput("LIVE: cena 2 aplicada"), recalls);
    clickAndWait(program, page.at(empty.saveButton), "LIVE: cena 2 gravada");

    // A click on the recorded row 1 recalls it; "Próxima ›" goes on to scene 2.
    clickAndWait(program, page.at(used.rows[0]), "LIVE: cena 1 aplicada");
    clickAndWait(program, page.at(used.nextButton), "LIVE: cena 2 aplicada");
    pause(600);
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("scenes-page.png")));

    const auto xml = juce::parseXML(scenesFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("active"), 1);
    for (int i : { 0, 1 })
    {
        const auto* scene = xml->getChildElement(i);
        ASSERT_NE(scene, nullptr);
        EXPECT_TRUE(scene->getBoolAttribute("filled")) << i;
        const auto* engine = scene->getChildByName("ENGINE");
        ASSERT_NE(engine, nullptr) << i;
        EXPECT_TRUE(settingsDir.getChildFile("live-scene-pages")
                        .getChildFile(engine->getStringAttribute("sha256") + ".tavrelscene")
                        .existsAsFile())
            << i;
    }
    EXPECT_EQ(xml->getChildElement(0)->getStringAttribute("song"), "hino");

    // Back to the mixer: the strip's first chip (scene 1, not on air) recalls it.
    clickAndWait(program, l.centreOnScreen(r.nav[(size_t) mainlayout::navLive]), "NAV: Mesa");
    l = layoutonscreen::lastLayout(program.output());
    r = l.compute();
    ASSERT_TRUE(r.sceneStripShown && r.consoleBandShown);
    const int gap = juce::jmax(3, juce::roundToInt(6 * sceneScale(l.input)));
    const juce::Point<int> firstChip(r.sceneStrip.getX() + iconSide + gap + 6, r.sceneStrip.getCentreY());
    pause(300);
    ASSERT_TRUE(desktopinput::savePng(desktopinput::screenshot().getClippedImage(l.areaOnScreen(r.sceneStrip)),
                                      desktopinput::screenshotFolder().getChildFile("scene-strip.png")));
    clickAndWait(program, l.toScreen(firstChip), "LIVE: cena 1 aplicada");
    EXPECT_TRUE(program.output().contains("CENAS: atalho cena=1")) << program.output();
    // The scenes file names the chip's scene as the one on air.
    const auto activeInFile = [&] {
        const auto saved = juce::parseXML(scenesFile());
        return saved != nullptr ? saved->getIntAttribute("active", -1) : -1;
    };
    const double until = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (activeInFile() != 0 && juce::Time::getMillisecondCounterHiRes() < until)
        pause(50);
    EXPECT_EQ(activeInFile(), 0) << scenesFile().loadFileAsString();
    pause(300);
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("scene-strip-window.png")));
    program.closeMainWindow();
}
