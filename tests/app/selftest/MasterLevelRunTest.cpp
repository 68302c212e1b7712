// The master level a player sets on the console's fader is the level the
// program keeps: the real program under Xvfb, the fader dragged to its top
// with the pointer, a click on "Salvar", a quit and a new start. The settings
// file holds +10 dB, and the fader comes back where the drag left it (its
// picture on screen matches the one before the quit and not the one at 0 dB).
#include "DesktopInput.h"
#include "EditorOnScreen.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace programrun;

namespace
{
using desktopinput::pause;

// The share of pixels of two pictures of one size whose colours differ by
// more than a little in any component (1 when the sizes differ).
double differingShare(const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds() || a.getWidth() * a.getHeight() == 0)
        return 1.0;
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            if (std::abs(p.getRed() - q.getRed()) > 24 || std::abs(p.getGreen() - q.getGreen()) > 24
                || std::abs(p.getBlue() - q.getBlue()) > 24)
                ++differing;
        }
    return (double) differing / (double) (a.getWidth() * a.getHeight());
}
} // namespace

TEST_F(ProgramRun, MasterLevelFromTheConsoleFaderIsSavedAndComesBack)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1600x900");
    const auto startProgram = [&](RunningProgram& program) {
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
        ASSERT_TRUE(program.waitForLine("console=1", 20000)) << program.output();
        pause(2500); // the splash goes
    };
    const auto quit = [&](RunningProgram& program) {
        ASSERT_TRUE(program.closeMainWindow());
        ASSERT_TRUE(program.waitForExit(30000)) << program.output();
        expectCleanEnd(program, program.output());
    };
    // The fader on screen, pictured with the pointer away from it (a hovered
    // thumb is drawn lighter).
    const auto faderOf = [](RunningProgram& program) {
        const auto editor = editoronscreen::lastEditorLayout(program.output());
        EXPECT_TRUE(editor.valid && !editor.master.isEmpty()) << program.output();
        return editor.screen(editor.master);
    };
    const auto picture = [](juce::Rectangle<int> fader) {
        desktopinput::moveTo(fader.getBottomRight().translated(200, 0));
        pause(400);
        return desktopinput::screenshot().getClippedImage(fader);
    };
    const auto savedDb = [&] {
        const auto chain = juce::parseXML(settingsValue("chain"));
        return chain != nullptr ? chain->getDoubleAttribute("masterDb", 99.0) : 99.0;
    };

    juce::Image atZero, atTop;
    {
        RunningProgram program(dir / "set.txt");
        startProgram(program);
        if (HasFatalFailure())
            return;
        const auto fader = faderOf(program);
        ASSERT_FALSE(fader.isEmpty());
        atZero = picture(fader);
        // Pressed on the fader and dragged up past its top: the level goes to
        // the top of its range, +10 dB.
        ASSERT_TRUE(desktopinput::pressAndHold(fader.getCentre(), 600, { 0, -fader.getHeight() }));
        pause(400);
        atTop = picture(fader);
        EXPECT_GT(differingShare(atZero, atTop), 0.01) << "the drag did not move the fader";
        desktopinput::saveShot("master-fader-no-topo");

        const auto layout = layoutonscreen::lastLayout(program.output());
        ASSERT_TRUE(layout.valid) << program.output();
        const auto places = layout.compute();
        ASSERT_TRUE(places.navShown[(size_t) mainlayout::navSave]);
        desktopinput::click(layout.centreOnScreen(places.nav[(size_t) mainlayout::navSave])); // "Salvar"
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (std::abs(savedDb() - 10.0) > 0.05 && juce::Time::getMillisecondCounter() < deadline)
            pause(100);
        EXPECT_NEAR(savedDb(), 10.0, 0.05) << settingsValue("chain");
        quit(program);
        if (HasFatalFailure())
            return;
    }
    EXPECT_NEAR(savedDb(), 10.0, 0.05) << settingsValue("chain");

    {
        RunningProgram program(dir / "restart.txt");
        startProgram(program);
        if (HasFatalFailure())
            return;
        const auto fader = faderOf(program);
        ASSERT_FALSE(fader.isEmpty());
        const auto shown = picture(fader);
        desktopinput::saveShot("master-fader-depois-de-reiniciar");
        EXPECT_LT(differingShare(shown, atTop), 0.01) << "the fader did not come back at +10 dB";
        EXPECT_GT(differingShare(shown, atZero), 0.01) << "the fader came back at 0 dB";
        quit(program);
        if (HasFatalFailure())
            return;
    }
    // The quit writes the level it found, which is still the player's.
    EXPECT_NEAR(savedDb(), 10.0, 0.05) << settingsValue("chain");
}
