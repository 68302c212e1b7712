// The first-run window of the real program under Xvfb: shown on a first start
// (no library service answers in this build, so the offer says the server
// could not be reached), photographed for review, left through a real click on
// "Abrir sem baixar", and skipped on the next start.
#include "DesktopInput.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <thread>

using namespace programrun;

namespace
{
// The program logs to a file under the (temporary) home folder.
juce::File logFileUnder(const juce::File& home)
{
    const auto found = home.findChildFiles(juce::File::findFiles, true, "TavrelDAW.log");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

bool waitForLogLine(const juce::File& home, const juce::String& fragment, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (logFileUnder(home).loadFileAsString().contains(fragment))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
} // namespace

TEST_F(ProgramRun, FirstRunWindowIsShownLeftByAClickAndSkippedNextTime)
{
    ::unsetenv("TAVRELDAW_SELFTEST"); // a start as a user makes it
    const auto marker = starterChoiceMarker();
    ASSERT_TRUE(marker.deleteFile()); // a first start: no choice made yet
    {
        RunningProgram program(dir / "first.txt");
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForWindowTitle("TavrelDAW", 60000)) << program.output();

        // Nothing past the startup window yet: the main window has not opened.
        EXPECT_FALSE(logFileUnder(homeDir).loadFileAsString().contains("WINDOW: outer="));

        // The 820 x 540 window sits in the middle of the screen; with both
        // buttons shown, "Abrir sem baixar" is the left one at (96, 412), 309 x 58.
        const auto screen = desktopinput::screenBounds();
        const auto window = juce::Rectangle<int>(820, 540).withCentre(screen.getCentre());
        const auto secondaryCentre = window.getPosition() + juce::Point<int>(96 + 309 / 2, 412 + 58 / 2);
        const auto primaryCentre = window.getPosition() + juce::Point<int>(96 + 309 + 10 + 309 / 2, 412 + 8);
        // The buttons come once the start-up check has answered (the service
        // is a closed port; a loaded machine takes a while to say so).
        juce::Image shot;
        const auto deadline = juce::Time::getMillisecondCounter() + 30000u;
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            shot = desktopinput::screenshot();
            ASSERT_TRUE(shot.isValid());
        } while (shot.getPixelAt(primaryCentre.x - 130, primaryCentre.y).getRed() <= 0xa0
                 && juce::Time::getMillisecondCounter() < deadline);
        EXPECT_TRUE(desktopinput::savePng(shot, desktopinput::screenshotFolder().getChildFile("startup-first-run.png")));
        // The buttons' own colours (secondary 0xff2a2a35, primary 0xffd92b40), away from their text.
        const auto secondaryPixel = shot.getPixelAt(secondaryCentre.x - 130, secondaryCentre.y);
        const auto primaryPixel = shot.getPixelAt(primaryCentre.x - 130, primaryCentre.y);
        EXPECT_LT(std::abs(secondaryPixel.getRed() - 0x2a) + std::abs(secondaryPixel.getBlue() - 0x35), 40)
            << secondaryPixel.toDisplayString(false);
        EXPECT_GT(primaryPixel.getRed(), 0xa0) << primaryPixel.toDisplayString(false);
        EXPECT_LT(primaryPixel.getGreen(), 0x70) << primaryPixel.toDisplayString(false);

        ASSERT_TRUE(desktopinput::click(secondaryCentre));
        ASSERT_TRUE(waitForLogLine(homeDir, "WINDOW: outer=", 60000)) << logFileUnder(homeDir).loadFileAsString();
        EXPECT_EQ(marker.loadFileAsString(), "1");
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        ASSERT_TRUE(program.closeMainWindow());
        EXPECT_TRUE(program.waitForExit(60000));
    }

    // The choice is remembered: the next start goes on to the main window.
    logFileUnder(homeDir).deleteFile();
    RunningProgram program(dir / "second.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(waitForLogLine(homeDir, "WINDOW: outer=", 60000)) << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_TRUE(program.closeMainWindow());
    EXPECT_TRUE(program.waitForExit(60000));
}

namespace
{
struct StartupWindowClose
{
    const char* name;
    bool firstRun; // the first-run choice is shown (no marker), else a later start's short view
};

class StartupWindowCloses : public ProgramRun, public ::testing::WithParamInterface<StartupWindowClose>
{};
} // namespace

// A close request to the startup window, on the first-run choice or during
// the short "Abrindo" view of a later start, ends the program with the
// normal shutdown: no main window is built, the log ends with the shutdown
// line, no boot-recovery file is left and no first-run choice is recorded.
TEST_P(StartupWindowCloses, ACloseRequestEndsTheProgram)
{
    const auto& c = GetParam();
    ::unsetenv("TAVRELDAW_SELFTEST"); // a start as a user makes it
    const auto marker = starterChoiceMarker();
    if (c.firstRun)
    {
        ASSERT_TRUE(marker.deleteFile());
    }

    RunningProgram program(dir / "stdout.txt");
    ASSERT_TRUE(program.start());
    // The startup window is the program's only 820 x 540 window (the splash
    // that replaces it is 460 x 400).
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (desktopinput::windowBoundsOf(program.processId()).getWidth() != 820
           && juce::Time::getMillisecondCounter() < deadline && !program.waitForExit(0))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(desktopinput::windowBoundsOf(program.processId()).getWidth(), 820) << program.output();
    ASSERT_TRUE(program.closeMainWindow());

    ASSERT_TRUE(program.waitForExit(30000)) << "a close request must end the program\n"
                                            << logFileUnder(homeDir).loadFileAsString();
    EXPECT_TRUE(WIFEXITED(program.exitStatus()) && WEXITSTATUS(program.exitStatus()) == 0) << program.exitStatus();
    const auto log = logFileUnder(homeDir).loadFileAsString();
    const auto lines = linesOf(log);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[lines.size() - 1].endsWith("TavrelDAW encerrado normalmente")) << log;
    EXPECT_TRUE(log.contains("SHUTDOWN_REQUEST: StartupWindow::userTriedToCloseWindow")) << log;
    EXPECT_FALSE(log.contains("WINDOW: outer=")) << log;
    EXPECT_FALSE(recoveryFilesLeft());
    EXPECT_EQ(marker.existsAsFile(), !c.firstRun);
}

INSTANTIATE_TEST_SUITE_P(Views, StartupWindowCloses,
                         ::testing::Values(StartupWindowClose { "OnTheFirstRunChoice", true },
                                           StartupWindowClose { "DuringALaterStartsShortView", false }),
                         [](const ::testing::TestParamInfo<StartupWindowClose>& info) {
                             return std::string(info.param.name);
                         });
