#pragma once

#include "RunningProgram.h"
#include "support/LocalHttpsService.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// What the real-program tests share: an X display, a JACK dummy server, and
// QA settings and data folders, a home folder and a temporary folder in a
// temporary folder, exported to the program through its environment.
namespace programrun
{
int lineIndex(const juce::StringArray& lines, const juce::String& fragment);
juce::StringArray linesOf(const juce::String& text);
bool waitForFileText(const juce::File& file, const juce::String& fragment, int timeoutMs);
// Waits until the program's output holds the fragment more than `before` times.
bool waitForMoreOf(RunningProgram& program, const juce::String& fragment, int before, int timeoutMs = 15000);
// CPU time of a whole process in seconds (user + system, all threads), from
// /proc; 0 when it cannot be read.
double processCpuSeconds(pid_t pid);

class ProgramRun : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    bool recoveryFilesLeft() const;
    // The file that records the first-run choice; SetUp writes it so that a
    // start goes straight on to the main window (the first-run test removes it).
    juce::File starterChoiceMarker() const;
    // The value of one key of the settings file ("" when absent).
    juce::String settingsValue(const juce::String& key) const;

    // Closes the main window once it is up and the splash has gone.
    static void closeWhenUp(RunningProgram& program);
    // The same with the log in a file, once it holds `windows` window lines.
    static void closeWhenUpInFile(RunningProgram& program, const juce::File& log, int windows);
    // The program ended by itself with status 0 and its last line is the
    // shutdown line, and no boot-recovery file is left.
    void expectCleanEnd(RunningProgram& program, const juce::String& output);

    tavreltest::TempDir dir;
    juce::File settingsDir = dir / "config";
    juce::File dataDir = dir / "data";
    juce::File homeDir = dir / "home";
    std::string savedHome;
    std::unique_ptr<tavreltest::ScopedEnv> tmpDir;
    std::unique_ptr<tavreltest::JackDummyServer> jack;
    // Where the program's update and library services point: a port that
    // refuses at once, so no start reaches a real server (a run that tests the
    // services points them at its own local service instead).
    tavreltest::ClosedPort noService;
};

// The same with the main window at 1280x720, where the runs that click on
// the window find its controls by its layout.
class ProgramRunInWindow : public ProgramRun
{
protected:
    void SetUp() override;
    void TearDown() override;
};
} // namespace programrun
