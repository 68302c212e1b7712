// The performance session panel in the real program under real mouse and
// keys: its setlist editor records the sound into two scenes through the
// scene store, arranges them into the setlist, edits their details and the
// service name, and everything is in the scenes file; a second run's stage
// view recalls those scenes from its previous and next cards.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "OutputListener.h"
#include "ProgramRun.h"
#include "scenes/PerformanceSessionLayout.h"
#include "support/JackMidiDevice.h"
#include "tests/engine/sources/SampleFiles.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <thread>

using namespace programrun;

namespace
{
using desktopinput::pause;

unsigned long keyOf(juce::juce_wchar c)
{
    if (c >= 'a' && c <= 'z')
        return XK_a + (unsigned long) (c - 'a');
    if (c >= '0' && c <= '9')
        return XK_0 + (unsigned long) (c - '0');
    if (c == '.')
        return XK_period;
    return XK_space;
}
} // namespace

class PerformancePanelRun : public ProgramRun
{
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        ::setenv("TAVRELDAW_QA_WINDOW", "1280x720", 1);
    }
    void TearDown() override
    {
        ::unsetenv("TAVRELDAW_QA_WINDOW");
        ::unsetenv("TAVRELDAW_QA_PERFORMANCE_PANEL");
        ProgramRun::TearDown();
    }
    // Starts the program with the panel opened in a view; its bounds in the main component.
    juce::Rectangle<int> start(RunningProgram& program, const char* view)
    {
        ::setenv("TAVRELDAW_QA_PERFORMANCE_PANEL", view, 1);
        if (!program.start() || !program.waitForLine("console=1", 60000)
            || !program.waitForLine("PERFORMANCE: painel aberto", 20000))
            return {};
        pause(1500);
        const auto out = program.output();
        const auto line = out.fromLastOccurrenceOf("PERFORMANCE: painel aberto", false, false).upToFirstOccurrenceOf("\n", false, false);
        juce::StringArray n;
        n.addTokens(line.fromFirstOccurrenceOf("bounds=", false, false), ",", "");
        return n.size() == 4 ? juce::Rectangle<int>(n[0].getIntValue(), n[1].getIntValue(), n[2].getIntValue(), n[3].getIntValue())
                             : juce::Rectangle<int>();
    }
    // A point of the panel on screen.
    juce::Point<int> onScreen(RunningProgram& program, juce::Point<int> inPanel) const
    {
        return layoutonscreen::lastLayout(program.output()).toScreen(panel.getPosition() + inPanel);
    }
    void clickAt(RunningProgram& program, juce::Rectangle<int> inPanel)
    {
        ASSERT_FALSE(inPanel.isEmpty());
        desktopinput::click(onScreen(program, inPanel.getCentre()));
        pause(250);
    }
    void typeInto(RunningProgram& program, juce::Rectangle<int> editor, const juce::String& text)
    {
        clickAt(program, editor);
        desktopinput::pressKey(XK_End);
        for (int i = 0; i < 24; ++i)
            desktopinput::pressKey(XK_BackSpace);
        for (auto c : text)
            desktopinput::pressKey(keyOf(c));
        pause(150);
    }
    perfsession::SetlistLayout editorLayout(int size) const
    {
        return perfsession::layoutSetlist({ 0, 0, panel.getWidth(), panel.getHeight() }, size);
    }
    juce::File scenesFile() const { return settingsDir.getChildFile("live-scenes.xml"); }

    juce::Rectangle<int> panel;
};

TEST_F(PerformancePanelRun, SetlistEditorMakesScenesThatTheStageViewRecalls)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";

    {
        RunningProgram program(dir / "editor.txt");
        panel = start(program, "setlist");
        ASSERT_FALSE(panel.isEmpty()) << program.output();
        EXPECT_TRUE(program.output().contains("PERFORMANCE: painel aberto view=1")) << program.output();

        // Record the sound into scenes 1 and 2 and put both in the setlist.
        for (int slot : { 0, 1 })
        {
            const auto e = editorLayout(slot);
            clickAt(program, e.cells[(size_t) slot]);
            clickAt(program, e.captureScene);
            ASSERT_TRUE(program.waitForCount("LIVE: cena " + juce::String(slot + 1) + " gravada", 1, 15000)) << program.output();
            pause(300);
            clickAt(program, e.addToSetlist);
        }
        // Details of scene 2: its song and tempo.
        auto e = editorLayout(2);
        clickAt(program, e.cells[1]);
        typeInto(program, e.fields[perfsession::songField], "santo");
        typeInto(program, e.fields[perfsession::bpmField], "95.5");
        clickAt(program, e.saveDetails);
        // The service's name, taken on Return.
        typeInto(program, e.serviceName, "vigilia");
        desktopinput::pressKey(XK_Return);
        pause(500);
        EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("performance-setlist-editor.png")));

        // Scene 2 (song "santo") moves in front of scene 1.
        clickAt(program, editorLayout(2).rows[1]);
        clickAt(program, editorLayout(2).up);
        pause(300);

        const auto xml = juce::parseXML(scenesFile());
        ASSERT_NE(xml, nullptr) << program.output();
        const auto* setlist = xml->getChildByName("SETLIST");
        ASSERT_NE(setlist, nullptr) << xml->toString();
        EXPECT_EQ(setlist->getStringAttribute("name"), "vigilia");
        ASSERT_EQ(setlist->getIntAttribute("size"), 2) << xml->toString();
        EXPECT_EQ(setlist->getChildElement(0)->getIntAttribute("scene"), 1) << xml->toString();
        EXPECT_EQ(setlist->getChildElement(1)->getIntAttribute("scene"), 0) << xml->toString();
        const auto* second = xml->getChildByAttribute("index", "1");
        ASSERT_NE(second, nullptr) << xml->toString();
        EXPECT_EQ(second->getStringAttribute("song"), "santo");
        EXPECT_DOUBLE_EQ(second->getDoubleAttribute("bpm"), 95.5);
        EXPECT_TRUE(second->getBoolAttribute("filled"));
        ASSERT_TRUE(program.closeMainWindow());
        EXPECT_TRUE(program.waitForExit(30000));
    }

    // The next run's stage view: the setlist is [2, 1] and scene 2 was recalled last.
    RunningProgram program(dir / "stage.txt");
    panel = start(program, "palco");
    ASSERT_FALSE(panel.isEmpty()) << program.output();
    EXPECT_TRUE(program.output().contains("PERFORMANCE: painel aberto view=0")) << program.output();
    const auto s = perfsession::layoutStage({ 0, 0, panel.getWidth(), panel.getHeight() });
    const int recalledOne = program.countInOutput("LIVE: cena 1 aplicada");
    const int recalledTwo = program.countInOutput("LIVE: cena 2 aplicada");
    // With scene 2 active its next card is scene 1; without an active scene, the first position.
    clickAt(program, s.nextCard);
    if (program.countInOutput("LIVE: cena 2 aplicada") > recalledTwo)
        clickAt(program, s.nextCard);
    ASSERT_TRUE(program.waitForCount("LIVE: cena 1 aplicada", recalledOne + 1, 15000)) << program.output();
    pause(600);
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("performance-stage-view.png")));
    clickAt(program, s.previousCard);
    EXPECT_TRUE(program.waitForCount("LIVE: cena 2 aplicada", recalledTwo + 1, 15000)) << program.output();

    // A layer tile opens the channel and closes the panel.
    clickAt(program, s.tiles[0]);
    pause(300);
    const auto xml = juce::parseXML(scenesFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("active"), 1);
    program.closeMainWindow();
}

// "PIANO SEGURO" clicked on the stage view puts a fresh engine in place with
// the installed piano on channel 1: a key then played on a JACK keyboard is
// heard at the program's output.
TEST_F(PerformancePanelRun, SafePianoClickedOnTheStageViewIsHeard)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const double rate = 48000.0;
    const auto piano = dataDir.getChildFile("Libraries/Library/Pianos/Studio Grand/Studio Grand-A3-V100-1.wav");
    ASSERT_TRUE(piano.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(tavreltest::writeSampleFile(piano, tavreltest::sineBuffer(1, (int) rate, rate, 220.0, 0.5f), rate));
    tavreltest::JackMidiDevice keyboard("Teclado de Teste");
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    ASSERT_GE(out, 0);

    RunningProgram program(dir / "safe-piano.txt");
    panel = start(program, "palco");
    ASSERT_FALSE(panel.isEmpty()) << program.output();
    ASSERT_TRUE(program.waitForLine("id=jack:Teclado de Teste:out  -> LIGADA", 15000)) << program.output();
    OutputListener listener;
    ASSERT_TRUE(listener.connect(10000));
    const auto s = perfsession::layoutStage({ 0, 0, panel.getWidth(), panel.getHeight() });
    const int loadsBefore = program.countInOutput("BIBLIOTECA: timbre Studio Grand pronto");

    clickAt(program, s.safePiano);
    ASSERT_TRUE(program.waitForLine("SAFE_PIANO: Nord Piano de fabrica carregado; setup original preservado", 5000))
        << program.output();
    ASSERT_TRUE(program.waitForCount("BIBLIOTECA: timbre Studio Grand pronto", loadsBefore + 1, 15000))
        << program.output();
    pause(500);
    EXPECT_EQ(listener.waitForSound(300), 0.0) << "silent before the key";
    const double played = juce::Time::getMillisecondCounterHiRes();
    keyboard.play(out, 0x90, 57, 110);
    const double heard = listener.waitForSound(5000);
    EXPECT_GT(heard, played) << "the safe piano never reached the output\n" << program.output();
    pause(300);
    keyboard.play(out, 0x80, 57, 0);
    EXPECT_TRUE(
        desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("performance-piano-seguro.png")));
    program.closeMainWindow();
    EXPECT_TRUE(program.waitForExit(30000)) << program.output();
}
