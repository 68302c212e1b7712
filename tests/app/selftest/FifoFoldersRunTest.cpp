#include "ProgramRun.h"
#include "support/FifoReader.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace programrun;

// FIFOs where the program looks for the player's files at start (stage-keyboard
// packages in the library folders, the legacy plug-in crash list and the
// picker's files in the settings folders): a plain open of any of them would
// hold the message thread until something wrote to it, and the window would
// never come. The window comes, and a SIGTERM runs the normal quit.
TEST_F(ProgramRun, FifosInTheFoldersHoldNeitherTheWindowNorTheStop)
{
    const auto userSettings = homeDir.getChildFile(".config/TavrelDAW");
    const juce::Array<juce::File> fifos {
        dataDir.getChildFile("Libraries/Nord/x.ns4b"),
        dataDir.getChildFile("Nord/y.ns4b"),
        userSettings.getChildFile("Libraries/Nord/x.ns4b"),
        settingsDir.getChildFile("PluginsComProblema.txt"),
        userSettings.getChildFile("timbre-picker-preferences.bin"),
        userSettings.getChildFile("library_root.txt"),
    };
    for (const auto& f : fifos)
        ASSERT_TRUE(tavreltest::makeFifo(f)) << f.getFullPathName();

    RunningProgram program(dir / "run.txt");
    ASSERT_TRUE(program.start());
    // A program held by a FIFO never shows it; the run's end then kills it.
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    const auto output = program.output();
    expectCleanEnd(program, output);
    EXPECT_GE(lineIndex(linesOf(output), "SHUTDOWN_REQUEST: sinal SIGTERM"), 0) << output;
}
