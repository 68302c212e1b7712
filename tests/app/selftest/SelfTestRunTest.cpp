#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
struct RunResult
{
    bool started = false;
    bool finishedInTime = false;
    int status = 0;
    juce::String output;
};

// Runs the built program as a real child process with standard output and
// error captured into a file; kills it when it overstays.
RunResult runProgram(const juce::File& outputFile, int timeoutSeconds)
{
    const std::string program = TAVRELDAW_BINARY;
    const std::string outPath = outputFile.getFullPathName().toStdString();
    std::vector<char*> argv { const_cast<char*>(program.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    RunResult result;
    pid_t pid = -1;
    result.started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (! result.started)
        return result;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutSeconds * 1000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (::waitpid(pid, &result.status, WNOHANG) == pid)
        {
            result.finishedInTime = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (! result.finishedInTime)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &result.status, 0);
    }
    result.output = outputFile.loadFileAsString();
    return result;
}

int lineIndex(const juce::StringArray& lines, const juce::String& fragment)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(fragment))
            return i;
    return -1;
}
} // namespace

// The whole program, headless: it starts under Xvfb, logs to standard output,
// skips the first-run window, opens the JACK dummy device, puts the internal
// engine in slot 0, wires the graph, runs its audio self-test for a few
// seconds of audio and quits cleanly, leaving no boot-recovery file behind.
TEST(SelfTestRun, StartsPlaysAndQuitsCleanly)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    tavreltest::JackDummyServer jack(48000, 128);
    ASSERT_TRUE(jack.isRunning());

    tavreltest::TempDir dir;
    const auto settingsDir = dir / "config";
    const auto dataDir = dir / "data";
    ASSERT_TRUE(settingsDir.createDirectory());
    ASSERT_TRUE(dataDir.createDirectory());

    ::setenv("TAVRELDAW_SELFTEST", "1", 1);
    ::setenv("TAVRELDAW_SELFTEST_QUIT_SECONDS", "3", 1);
    ::setenv("TAVRELDAW_QA_SETTINGS_DIR", settingsDir.getFullPathName().toRawUTF8(), 1);
    ::setenv("TAVRELDAW_QA_DATA_DIR", dataDir.getFullPathName().toRawUTF8(), 1);
    const auto run = runProgram(dir / "stdout.txt", 90);
    ::unsetenv("TAVRELDAW_SELFTEST");
    ::unsetenv("TAVRELDAW_SELFTEST_QUIT_SECONDS");
    ::unsetenv("TAVRELDAW_QA_SETTINGS_DIR");
    ::unsetenv("TAVRELDAW_QA_DATA_DIR");

    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.finishedInTime) << run.output;
    EXPECT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;

    juce::StringArray lines;
    lines.addLines(run.output);

    // Start-up, in order.
    const int qos = lineIndex(lines, "WINDOWS_QOS high_qos=0");
    const int skipped = lineIndex(lines, "SELFTEST: pulando a primeira configuracao");
    const int window = lineIndex(lines, "WINDOW: outer=");
    const int device = lineIndex(lines, "AUDIO_STARTUP input_authorised=");
    EXPECT_GE(qos, 0) << run.output;
    EXPECT_GT(skipped, qos) << run.output;
    EXPECT_GT(device, skipped) << run.output;
    EXPECT_GE(window, 0) << run.output;
    EXPECT_LT(lineIndex(lines, "RECOVERY:"), 0) << "a first start runs no recovery\n" << run.output;
    EXPECT_LT(lineIndex(lines, "initialise_error="), 0) << run.output;

    // The JACK dummy device and the graph with the engine in slot 0.
    EXPECT_GE(lineIndex(lines, "\"JACK\""), 0) << run.output;
    EXPECT_GE(lineIndex(lines, "internal:timbres"), 0) << run.output;
    EXPECT_LT(lineIndex(lines, "AUDIO_GRAPH connection_failed"), 0) << run.output;
    EXPECT_LT(lineIndex(lines, "AUDIO_GRAPH node_missing"), 0) << run.output;
    EXPECT_LT(lineIndex(lines, "AUDIO_GRAPH transaction_rollback"), 0) << run.output;

    // The audio self-test ran and ended the program, which shut down cleanly.
    const int summary = lineIndex(lines, "SELFTEST_AUDIO_SUMMARY blocks=");
    const int goodbye = lineIndex(lines, "TavrelDAW encerrado normalmente");
    EXPECT_GT(summary, device) << run.output;
    EXPECT_GT(goodbye, summary) << run.output;
    EXPECT_LT(lineIndex(lines, "CRASH:"), 0) << run.output;

    // No boot-recovery file is left; the settings went to the QA folder.
    EXPECT_FALSE(settingsDir.getChildFile("boot-recovery.flag").exists());
    EXPECT_FALSE(settingsDir.getChildFile("boot-recovery.strikes").exists());
    EXPECT_TRUE(settingsDir.getChildFile("TavrelDAW.settings").existsAsFile());
}
