#include "OutputListener.h"
#include "ProgramRun.h"
#include "SavedChain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

using namespace programrun;

namespace
{
std::string readCommand(const char* command)
{
    std::string result;
    if (FILE* pipe = ::popen(command, "r"))
    {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            result.append(buffer, n);
        ::pclose(pipe);
    }
    return result;
}
} // namespace

// The whole program, headless: it starts under Xvfb, logs to standard output,
// skips the first-run window, opens the JACK dummy device, puts the internal
// engine in slot 0, wires the graph, runs its audio self-test for 5 s of
// audio and quits cleanly, leaving no boot-recovery file behind.
TEST_F(ProgramRun, SelfTestStartsPlaysAndQuitsCleanly)
{
    // "worship" chooses the engine's gentle self-test, which ends the program
    // after the given seconds of processed audio.
    ::setenv("TAVRELDAW_SELFTEST", "worship", 1);
    ::setenv("TAVRELDAW_SELFTEST_QUIT_SECONDS", "5", 1);
    // The engine's own organ on channel 1, so that the notes it plays sound.
    {
        std::vector<std::unique_ptr<juce::XmlElement>> layers;
        layers.push_back(savedchain::organLayer());
        ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(layers)));
    }
    RunningProgram program(dir / "stdout.txt");
    ASSERT_TRUE(program.start());

    // While it plays, the JACK server lists the program's output ports (a
    // client of its own beside the server's "system" ports).
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    juce::StringArray ports;
    for (const auto& port : linesOf(juce::String(readCommand("jack_lsp"))))
        if (! port.startsWith("system:"))
            ports.add(port);
    EXPECT_GE(ports.size(), 2) << ports.joinIntoString("\n");
    EXPECT_TRUE(ports.joinIntoString("\n").contains(":out_1")) << ports.joinIntoString("\n");
    // What it plays leaves the program: a JACK client of the test's own hears it.
    {
        OutputListener listener;
        ASSERT_TRUE(listener.connect(10000)) << program.output();
        EXPECT_GT(listener.waitForSound(5000), 0.0) << "the self-test played nothing at the output\n"
                                                     << program.output();
    }

    const bool exited = program.waitForExit(60000);
    const auto output = program.output();
    ASSERT_TRUE(exited) << output;
    EXPECT_TRUE(WIFEXITED(program.exitStatus())) << output;
    EXPECT_EQ(WEXITSTATUS(program.exitStatus()), 0) << output;

    const auto lines = linesOf(output);
    // Start-up, in order.
    const int qos = lineIndex(lines, "WINDOWS_QOS high_qos=0");
    const int skipped = lineIndex(lines, "SELFTEST: pulando a primeira configuracao");
    const int device = lineIndex(lines, "AUDIO_STARTUP input_authorised=");
    EXPECT_GE(qos, 0) << output;
    EXPECT_GT(skipped, qos) << output;
    EXPECT_GT(device, skipped) << output;
    EXPECT_GE(lineIndex(lines, "WINDOW: outer="), 0) << output;
    EXPECT_LT(lineIndex(lines, "RECOVERY:"), 0) << "a first start runs no recovery\n" << output;
    EXPECT_LT(lineIndex(lines, "initialise_error="), 0) << output;

    // The engine in slot 0 (named, or counted by the diagnostics line), and
    // the graph wired without a failed edge.
    EXPECT_TRUE(lineIndex(lines, "internal:timbres") >= 0 || lineIndex(lines, "timbre_processors=1") >= 0) << output;
    EXPECT_LT(lineIndex(lines, "AUDIO_GRAPH connection_failed"), 0) << output;
    EXPECT_LT(lineIndex(lines, "AUDIO_GRAPH node_missing"), 0) << output;
    EXPECT_LT(lineIndex(lines, "AUDIO_GRAPH transaction_rollback"), 0) << output;

    // The audio self-test ran and ended the program, which shut down cleanly.
    const int summary = lineIndex(lines, "SELFTEST_AUDIO_SUMMARY blocks=");
    EXPECT_GT(summary, device) << output;
    EXPECT_EQ(lines[lines.size() - 1], "TavrelDAW encerrado normalmente") << output;
    EXPECT_LT(lineIndex(lines, "CRASH:"), 0) << output;

    EXPECT_FALSE(recoveryFilesLeft());
    // The device opened at this start ("audioSetupHealthy" 1), in the QA folder.
    EXPECT_EQ(settingsValue("audioSetupHealthy"), "1");
}

// Closing the main window (twice, quickly) runs one quit flow: both request
// lines per press, the window goes, the program ends with the shutdown line
// and removes its boot-recovery files.
TEST_F(ProgramRun, CloseButtonQuitsCleanly)
{
    RunningProgram program(dir / "stdout.txt");
    ASSERT_TRUE(program.start());
    closeWhenUp(program);
    program.closeMainWindow();
    const bool exited = program.waitForExit(30000);
    const auto output = program.output();
    ASSERT_TRUE(exited) << output;
    EXPECT_TRUE(WIFEXITED(program.exitStatus())) << output;
    EXPECT_EQ(WEXITSTATUS(program.exitStatus()), 0) << output;

    const auto lines = linesOf(output);
    const int pressed = lineIndex(lines, "SHUTDOWN_REQUEST: MainWindow::closeButtonPressed");
    EXPECT_GE(pressed, 0) << output;
    EXPECT_EQ(lineIndex(lines, "SHUTDOWN_REQUEST: JUCEApplication::systemRequestedQuit"), pressed + 1) << output;
    EXPECT_EQ(lines[lines.size() - 1], "TavrelDAW encerrado normalmente") << output;
    EXPECT_LT(lineIndex(lines, "SHUTDOWN: process-terminal surface retained"), 0) << output;
    EXPECT_FALSE(recoveryFilesLeft());
}

// A run killed from outside leaves its flag file; the next start finds it,
// counts the first strike and opens normally; a clean exit clears both files.
TEST_F(ProgramRun, KilledRunIsRecoveredAtTheNextStart)
{
    {
        RunningProgram first(dir / "first.txt");
        ASSERT_TRUE(first.start());
        ASSERT_TRUE(first.waitForLine("AUDIO_STARTUP", 60000)) << first.output();
        first.kill();
    }
    EXPECT_TRUE(settingsDir.getChildFile("boot-recovery.flag").existsAsFile());

    RunningProgram second(dir / "second.txt");
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForLine("AUDIO_STARTUP", 60000)) << second.output();
    EXPECT_TRUE(settingsDir.getChildFile("boot-recovery.flag").existsAsFile());
    EXPECT_EQ(settingsDir.getChildFile("boot-recovery.strikes").loadFileAsString(), "1");
    closeWhenUp(second);
    ASSERT_TRUE(second.waitForExit(30000)) << second.output();

    const auto lines = linesOf(second.output());
    const int recovery = lineIndex(lines, "RECOVERY: fechamento anterior terminou de forma anormal");
    EXPECT_GE(recovery, 0) << second.output();
    EXPECT_EQ(lineIndex(lines, "RECOVERY: fechamento anormal (1/2)"), recovery + 1) << second.output();
    EXPECT_LT(lineIndex(lines, "MODO SEGURO"), 0) << second.output();
    EXPECT_FALSE(recoveryFilesLeft());
}

// A second launch while the program runs hands its command line over and
// ends at once; the running program keeps its boot-recovery flag and goes on.
TEST_F(ProgramRun, SecondLaunchLeavesTheRunningProgramAlone)
{
    RunningProgram first(dir / "first.txt");
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForLine("WINDOW: outer=", 60000)) << first.output();
    const auto flag = settingsDir.getChildFile("boot-recovery.flag");
    ASSERT_TRUE(flag.existsAsFile());
    const auto stamp = flag.loadFileAsString();

    RunningProgram second(dir / "second.txt");
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForExit(30000)) << second.output();
    EXPECT_TRUE(WIFEXITED(second.exitStatus()));
    EXPECT_FALSE(second.output().contains("TavrelDAW encerrado normalmente")) << second.output();
    EXPECT_FALSE(second.output().contains("AUDIO_GOOD")) << second.output();

    EXPECT_TRUE(flag.existsAsFile());
    EXPECT_EQ(flag.loadFileAsString(), stamp);
    EXPECT_FALSE(first.waitForExit(500)) << "the running program must go on";

    // One close request is enough, however busy the machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_TRUE(first.closeMainWindow());
    ASSERT_TRUE(first.waitForExit(30000)) << first.output();
    EXPECT_FALSE(recoveryFilesLeft());
}


// Without the self-test variable the log goes to "TavrelDAW.log" under the
// user's configuration folder (not moved by the QA folders), opening with the
// version line. A crash provoked from outside leaves a "CRASH:" entry with
// the stack as the last entry and the flag file in place; the next start
// reads the log on from there.
TEST_F(ProgramRun, FileLogWithCrashEntryAndRecoveryAfterIt)
{
    ::unsetenv("TAVRELDAW_SELFTEST");
    const auto log = homeDir.getChildFile(".config/TavrelDAW/TavrelDAW.log");

    RunningProgram first(dir / "first.txt");
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(waitForFileText(log, "WINDOW: outer=", 60000)) << log.loadFileAsString();
    EXPECT_FALSE(first.output().contains("WINDOW: outer=")) << "log lines go to the file only";
    EXPECT_FALSE(settingsDir.getChildFile("TavrelDAW.log").exists());

    first.sendSignal(SIGSEGV);
    ASSERT_TRUE(first.waitForExit(30000));
    EXPECT_TRUE(WIFSIGNALED(first.exitStatus()));
    EXPECT_EQ(WTERMSIG(first.exitStatus()), SIGSEGV);

    const auto text = log.loadFileAsString();
    EXPECT_TRUE(text.contains("TavrelDAW 1.6.68 iniciado")) << text;
    const auto crashAt = text.lastIndexOf("CRASH: excecao nao tratada; pilha:");
    ASSERT_GT(crashAt, text.indexOf("WINDOW: outer=")) << text;
    juce::StringArray after;
    after.addLines(text.substring(crashAt));
    after.removeEmptyStrings();
    int frames = 0;
    for (const auto& line : after)
        if (line.contains("[0x"))
            ++frames;
    EXPECT_GE(frames, 3) << text;
    // Nothing but the stack follows the crash entry.
    EXPECT_EQ(frames + 2, after.size()) << text;
    EXPECT_TRUE(settingsDir.getChildFile("boot-recovery.flag").existsAsFile());

    RunningProgram second(dir / "second.txt");
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(waitForFileText(log, "RECOVERY: fechamento anormal (1/2)", 60000)) << log.loadFileAsString();
    ASSERT_TRUE(waitForFileText(log, "AUDIO_STARTUP", 60000)) << log.loadFileAsString();
    closeWhenUpInFile(second, log, 2);
    ASSERT_TRUE(second.waitForExit(30000)) << log.loadFileAsString();
    EXPECT_TRUE(log.loadFileAsString().trimEnd().endsWith("TavrelDAW encerrado normalmente"));
    EXPECT_FALSE(recoveryFilesLeft());
}

// Started as the plug-in scanner worker without a coordinator to talk to, the
// program ends at once: no log file, no boot-recovery flag, no window.
TEST_F(ProgramRun, ScannerWorkerWithoutCoordinatorLeavesNoTrace)
{
    ::unsetenv("TAVRELDAW_SELFTEST");
    RunningProgram worker(dir / "worker.txt");
    ASSERT_TRUE(worker.start({ "tavreldaw-plugin-scan" }));
    ASSERT_TRUE(worker.waitForExit(20000)) << worker.output();
    EXPECT_TRUE(WIFEXITED(worker.exitStatus()));
    EXPECT_EQ(WEXITSTATUS(worker.exitStatus()), 0);
    EXPECT_FALSE(worker.output().contains("WINDOW:")) << worker.output();
    EXPECT_FALSE(homeDir.getChildFile(".config/TavrelDAW/TavrelDAW.log").exists());
    EXPECT_FALSE(settingsDir.getChildFile("boot-recovery.flag").exists());
    EXPECT_FALSE(settingsDir.getChildFile("TavrelDAW.settings").exists());
}

// A player whose program was killed again and again: at the fourth start
// the program opens in safe mode, with the audio setup and the chain set
// aside in ".recovered-" files, and its box says just that, word for word.
TEST_F(ProgramRun, RepeatedKillsShowTheSafeModeBoxWordForWord)
{
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, {}));
    for (const char* name : { "first.txt", "second.txt", "third.txt" })
    {
        RunningProgram run(dir / name);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.waitForLine("WINDOW: outer=", 60000)) << run.output();
        run.kill();
    }

    const auto quarantined = juce::String::fromUTF8(
        "AVISO: Abrimos em modo seguro - A última abertura terminou de forma anormal, então o setup de áudio e a "
        "cadeia de plugins foram preservados em arquivos *.recovered-* e não foram restaurados. Reescolha o driver em "
        "Configurações de áudio.");
    RunningProgram fourth(dir / "fourth.txt");
    ASSERT_TRUE(fourth.start());
    ASSERT_TRUE(fourth.waitForLine("AVISO: ", 30000)) << fourth.output();
    const auto lines = linesOf(fourth.output());
    const int box = lineIndex(lines, "AVISO: ");
    EXPECT_EQ(lines[box], quarantined) << fourth.output();
    EXPECT_GE(lineIndex(lines, "MODO SEGURO"), 0) << fourth.output();
    EXPECT_EQ(settingsDir.findChildFiles(juce::File::findFiles, false, "chain.recovered-*").size(), 1);
    closeWhenUp(fourth);
    EXPECT_TRUE(fourth.waitForExit(30000)) << fourth.output();
}
