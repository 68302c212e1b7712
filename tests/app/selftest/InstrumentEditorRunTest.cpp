#include "DesktopInput.h"
#include "EditorOnScreen.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <thread>

using namespace programrun;

namespace
{
using desktopinput::pause;
using editoronscreen::lastEditorLayout;

// Pixels of a screen rectangle brighter than the dark skin's faces: text and
// icons drawn there.
int brightPixels(const juce::Image& screen, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection(screen.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += screen.getPixelAt(x, y).getBrightness() > 0.45f ? 1 : 0;
    return n;
}
} // namespace

using InstrumentEditorRun = ProgramRun;

// The real program's instrument page in a window under 860 px wide, driven by
// real pointer input through the X server (clicks, the right button, the
// wheel): the page fills the page area, so the console takes its narrow
// layout with "Editar som" in its header; a strip is selected, the strips page
// by the arrow and the wheel, the channel menu opens, and "Editar som" opens
// the focus view on the selected channel and "Voltar ao mixer" leaves it;
// screenshots of the page and of each view.
TEST_F(InstrumentEditorRun, StripsSelectPageMenuAndFocusUnderRealInput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    tavreltest::ScopedEnv qaWindow("TAVRELDAW_QA_WINDOW", "840x640");
    RunningProgram program(dir / "editor-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_LAYOUT: origin=", 20000)) << program.output();
    pause(2500);
    auto e = lastEditorLayout(program.output());
    ASSERT_TRUE(e.valid) << program.output();
    const auto main = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(main.valid && main.input.consoleShown) << program.output();
    const auto window = main.compute();
    ASSERT_FALSE(window.desktopShell) << main.input.width;

    // The console is as large as the page area and starts at its corner.
    EXPECT_EQ(e.width, window.consolePage.width) << program.output();
    EXPECT_EQ(e.height, window.consolePage.height) << program.output();
    EXPECT_EQ(e.origin, main.toScreen(window.viewport.getTopLeft()));
    EXPECT_EQ(e.view, "mixer");
    EXPECT_EQ(e.strips, 4);
    ASSERT_FALSE(e.card.isEmpty());
    // "Editar som" shows at the right end of the narrow header, the master
    // fader within the window.
    ASSERT_FALSE(e.focus.isEmpty()) << program.output();
    EXPECT_EQ(e.focus.getRight(), e.width - 12);
    const auto windowOnScreen = desktopinput::windowBoundsOf(program.processId());
    EXPECT_TRUE(windowOnScreen.contains(e.screen(e.master)))
        << e.screen(e.master).toString() << " in " << windowOnScreen.toString();
    EXPECT_TRUE(windowOnScreen.contains(e.screen(e.focus)));
    const auto shots = desktopinput::screenshotFolder();
    {
        const auto screen = desktopinput::screenshot();
        ASSERT_TRUE(screen.isValid());
        EXPECT_GT(brightPixels(screen, e.screen(e.focus)), 20) << "the label of \"Editar som\"";
        EXPECT_TRUE(desktopinput::savePng(screen.getClippedImage(windowOnScreen),
                                          shots.getChildFile("instrument-page-840x640.png")));
    }

    // A press on the third strip's card (its top margin) selects channel 3.
    // The narrow cards are 10 px narrower than their equal cells.
    const int stride = e.card.getWidth() + 10;
    desktopinput::click(e.screen(e.card.getTopLeft() + juce::Point<int>(2 * stride + 12, 3)));
    EXPECT_TRUE(program.waitForCount("TIMBRES: canal selecionado 3", 1, 5000)) << program.output();
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-editor-mixer.png")));

    // The next-channels arrow pages one strip; a wheel step up pages back.
    ASSERT_FALSE(e.next.isEmpty());
    desktopinput::click(e.screen(e.next.getCentre()));
    EXPECT_TRUE(program.waitForCount("view=mixer first=1", 1, 5000)) << program.output();
    desktopinput::scroll(e.screen(e.card.getCentre()), true);
    pause(400);
    e = lastEditorLayout(program.output());
    EXPECT_EQ(e.first, 0);

    // The right button on the second strip opens its channel menu; Escape closes it.
    desktopinput::rightClick(e.screen(e.card.getTopLeft() + juce::Point<int>(stride + 12, 3)));
    EXPECT_TRUE(program.waitForCount("TIMBRES: menu do canal 2", 1, 5000)) << program.output();
    pause(300);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-editor-menu.png")));
    desktopinput::pressKey(XK_Escape);
    pause(300);

    // "Editar som": the focus view on the selected channel; the button, now
    // "Voltar ao mixer", is wider and leads back.
    desktopinput::click(e.screen(e.focus.getCentre()));
    ASSERT_TRUE(program.waitForCount("view=focus", 1, 5000)) << program.output();
    pause(400);
    e = lastEditorLayout(program.output());
    EXPECT_EQ(e.view, "focus");
    EXPECT_GT(e.card.getWidth(), 2 * stride); // the selected channel's card, large
    EXPECT_EQ(e.focus.getWidth(), 136);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-editor-focus.png")));
    const int mixerLines = program.countInOutput("view=mixer");
    desktopinput::click(e.screen(e.focus.getCentre()));
    EXPECT_TRUE(program.waitForCount("view=mixer", mixerLines + 1, 5000)) << program.output();

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* shot :
         { "instrument-editor-mixer", "instrument-editor-menu", "instrument-editor-focus", "instrument-page-840x640" })
        EXPECT_GT(shots.getChildFile(juce::String(shot) + ".png").getSize(), 1000) << shot;
}
