// The continuous pad panel in the real program: opened from the main window's
// pad button, a real pointer click on a key cell sounds the pad at the
// program's JACK output, "Parar" silences it, and a screenshot is left under
// the build folder. The pad library is the seven sox-made letter WAVs in the
// data folder, where the program looks for it.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "OutputListener.h"
#include "ProgramRun.h"
#include "pads/continuous/PadTestFolder.h"
#include "pads/ui/PadPanelLayout.h"

#include <gtest/gtest.h>

#include <thread>

using namespace programrun;

class PadPanelRun : public ProgramRun
{
protected:
    void TearDown() override
    {
        ::unsetenv("TAVRELDAW_QA_WINDOW");
        ProgramRun::TearDown();
    }
};

TEST_F(PadPanelRun, ACellClickedOnThePanelSoundsAtTheOutput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(padtest::makePadFolder(dataDir.getChildFile("Libraries").getChildFile("Pads"), 6.0));
    ::setenv("TAVRELDAW_QA_WINDOW", "1280x720", 1);
    RunningProgram program(dir / "run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    OutputListener listener;
    ASSERT_TRUE(listener.connect(10000));

    auto l = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(l.valid) << program.output();
    desktopinput::click(l.centreOnScreen(l.compute().nav[(size_t) mainlayout::navPad]));
    ASSERT_TRUE(program.waitForLine("PAD_CONTINUO: painel aberto", 5000)) << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(listener.waitForSound(1000), 0.0) << "silent while no tone is chosen";

    // The panel as the main window places it: its size centred in its area.
    l = layoutonscreen::lastLayout(program.output());
    const auto r = l.compute();
    const auto panel = r.padPanelSize.withCentre(r.padPanelArea.getCentre()).constrainedWithin(r.padPanelArea);
    const auto cells = padpanellayout::compute(panel.getWidth(), panel.getHeight(), true);
    const auto cellA = panel.getPosition() + cells.keyCells[9].getCentre().roundToInt();
    const double clicked = juce::Time::getMillisecondCounterHiRes();
    desktopinput::click(l.toScreen(cellA));
    const double heard = listener.waitForSound(8000);
    EXPECT_GT(heard, clicked) << "the pad never reached the output";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("pad-panel-tocando.png")));
    // The playing cell is drawn red on screen.
    const auto pixel = desktopinput::pixelAt(l.toScreen(cellA + juce::Point<int>(0, -12)));
    EXPECT_GT(pixel.getRed(), pixel.getGreen() + 30) << pixel.toString();

    desktopinput::click(l.toScreen(panel.getPosition() + cells.stopButton.getCentre()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    program.closeMainWindow();
    EXPECT_TRUE(program.waitForExit(20000)) << program.output();
}
