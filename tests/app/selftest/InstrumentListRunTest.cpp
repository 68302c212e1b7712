// The sound list in the real program: stage-keyboard piano files the test
// writes into the user's stage-keyboard folder (a grand twice, in two sizes,
// and an upright) are offered by channel 2's chooser under their headings,
// grands before uprights and the grand once; typing picks the upright and
// Return loads it; the strip then shows it, and a real click on its chooser
// opens the list again on the loaded sound. Screenshots of the list and of
// the loaded strip are left for review.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "OutputLines.h"
#include "ProgramRun.h"
#include "nord/engine/BundleTestWriter.h"
#include "nord/engine/NpnoTestWriter.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>

using namespace programrun;

namespace
{
using desktopinput::pause;

// A stage-keyboard piano file whose every key plays one short sine stroke at C4.
bool instrumentListPiano(const juce::File& file, const std::string& storedName, std::uint8_t modelType)
{
    auto f = nordtest::sineKeyPiano(storedName, 2000.0, 0.5);
    f.modelType = modelType;
    return nordtest::writeFileBytes(file, f.bytes());
}
} // namespace

using InstrumentListRun = ProgramRunInWindow;

TEST_F(InstrumentListRun, StageKeyboardPianosListedUnderTheirHeadingsAndPickedFromTheStrip)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const auto nord = dataDir.getChildFile("Nord/Pianos");
    ASSERT_TRUE(instrumentListPiano(nord.getChildFile("Velvet Grand Med.npno"), "Velvet Grand", 5));
    ASSERT_TRUE(instrumentListPiano(nord.getChildFile("Velvet Grand XL.npno"), "Velvet Grand", 5));
    ASSERT_TRUE(instrumentListPiano(nord.getChildFile("Amber Upright.npno"), "Amber Upright", 6));
    // A window tall enough for the whole console page.
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x960");

    RunningProgram program(dir / "instrument-list-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    // The stage-keyboard folder is read on a thread of its own: its count may
    // come after the strips.
    ASSERT_TRUE(program.waitForLine("NORD: seletor de timbres com 2 sons do Nord Stage 4", 20000)) << program.output();
    pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());
    const auto shots = desktopinput::screenshotFolder();

    // Channel 2's add button opens the list (the program may have given
    // channel 1 a first sound of its own): the grands' heading first, the
    // grand once, then the uprights'.
    const auto add = outputlines::stripControlOnScreen(program.output(), 2, "add");
    ASSERT_NE(add, juce::Point<int>()) << program.output();
    desktopinput::click(add);
    ASSERT_TRUE(program.waitForLine("PICKER_ROWS: canal=2 ", 5000)) << program.output();
    const auto firstRows = outputlines::lastLine(program.output(), "PICKER_ROWS: canal=2 ");
    EXPECT_TRUE(
        firstRows.startsWith(juce::String::fromUTF8("# Nord Piano Library \xc2\xb7 Grand Pianos|Velvet Grand|"
                                                    "# Nord Piano Library \xc2\xb7 Upright Pianos|Amber Upright|")))
        << firstRows;
    pause(400);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-list-nord.png")));

    // Typing finds the upright; Return loads it on channel 2 (the channel's
    // sound, as the engine names it, is the upright and not the grand listed first).
    for (auto key : { XK_a, XK_m, XK_b, XK_e, XK_r })
    {
        desktopinput::pressKey(key);
        pause(60);
    }
    pause(300);
    desktopinput::pressKey(XK_Return);
    ASSERT_TRUE(program.waitForLine("NORD: canal 2 carregou", 10000)) << program.output();
    EXPECT_TRUE(outputlines::lastLine(program.output(), "NORD: canal 2 carregou").contains("Amber Upright"))
        << program.output();

    // The strip now holds it: its chooser shows, and a real click on it opens
    // the list again on channel 2.
    juce::Point<int> chooser;
    ASSERT_TRUE(outputlines::waitUntil(
        [&] {
            return (chooser = outputlines::stripControlOnScreen(program.output(), 2, "chooser")) != juce::Point<int>();
        },
        10000))
        << program.output();
    pause(500);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-list-loaded.png")));
    const int before = program.output().indexOf("NORD: canal 2 carregou");
    desktopinput::click(chooser);
    ASSERT_TRUE(
        outputlines::waitUntil([&] { return program.output().lastIndexOf("PICKER_ROWS: canal=2 ") > before; }, 5000))
        << program.output();
    pause(400);
    EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("instrument-list-reopened.png")));

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    for (auto* shot : { "instrument-list-nord.png", "instrument-list-loaded.png", "instrument-list-reopened.png" })
        EXPECT_GT(shots.getChildFile(shot).getSize(), 1000) << shot;
}
