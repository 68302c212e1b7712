// The quit while the JACK server does not answer: on a busy machine a server
// can take seconds to let a client go, and one that is stopped never does.
#include "ProgramRun.h"

#include "support/JackMidiDevice.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

using namespace programrun;

namespace
{
// Stops the test's own server for as long as it lives.
struct StoppedServer
{
    explicit StoppedServer(int serverPid) : pid(serverPid) { ::kill(pid, SIGSTOP); }
    ~StoppedServer() { ::kill(pid, SIGCONT); }
    int pid;
};

// Starts the program and waits until its window is up and it is ready to play.
void startReadyToPlay(RunningProgram& program)
{
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("AUDIO_STATUS \"Pronto para tocar\"", 30000)) << program.output();
}

// The player closes the window while the server is stopped; the program must end.
void closeWhileTheServerIsStopped(RunningProgram& program, int serverPid)
{
    ASSERT_GT(serverPid, 0);
    StoppedServer stopped(serverPid);
    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
}
} // namespace

// The player closes the window while the server answers nothing: the program
// still ends, within the quit's limit (20 s) and well inside the 30 s a
// player would wait, and the setup was saved (both save steps reached) before
// the first step that waits on the server.
TEST_F(ProgramRun, TheQuitEndsAndSavesFirstWhileTheJackServerDoesNotAnswer)
{
    RunningProgram program(dir / "program.txt");
    ASSERT_NO_FATAL_FAILURE(startReadyToPlay(program));
    ASSERT_NO_FATAL_FAILURE(closeWhileTheServerIsStopped(program, jack->processId()));

    const auto output = program.output();
    const auto lines = linesOf(output);
    const int request = lineIndex(lines, "SHUTDOWN_REQUEST: JUCEApplication::systemRequestedQuit");
    const int chainSaved = lineIndex(lines, "ms: som: gravando a cadeia");
    const int settingsSaved = lineIndex(lines, "ms: som: gravando as configuracoes");
    ASSERT_GE(request, 0) << output;
    EXPECT_GT(chainSaved, request) << output;
    EXPECT_GT(settingsSaved, chainSaved) << output;
    // Ended either normally or by the quit's own limit, never by a crash.
    EXPECT_TRUE(WIFEXITED(program.exitStatus())) << program.exitStatus() << output;
    EXPECT_LT(lineIndex(lines, "CRASH:"), 0) << output;
}

// The same quit, the keyboard side's JACK clients open (a JACK keyboard
// plugged in and played through): their closes wait on the server, so the
// quit hands them to a worker after the saves and waits for them only 3 s.
// The program must end by itself, with status 0, not by the quit's 20 s
// limit (status 1), and say so in the quit's log; once the server answers
// again, the next start finds it serving (the server dropped the ended
// process's clients) and comes up ready to play.
TEST_F(ProgramRun, TheQuitLeavesAnUnansweredMidiCloseAfterItsBoundAndTheNextStartRuns)
{
    tavreltest::JackMidiDevice keyboard("Teclado Fechamento");
    ASSERT_TRUE(keyboard.ok());
    keyboard.addOutput("out");
    {
        RunningProgram program(dir / "quit-bound.txt");
        ASSERT_NO_FATAL_FAILURE(startReadyToPlay(program));
        ASSERT_TRUE(program.waitForLine("id=jack:Teclado Fechamento:out  -> LIGADA", 30000)) << program.output();
        ASSERT_NO_FATAL_FAILURE(closeWhileTheServerIsStopped(program, jack->processId()));
        const auto output = program.output();
        const auto lines = linesOf(output);
        const int settingsSaved = lineIndex(lines, "ms: som: gravando as configuracoes");
        const int handedOver = lineIndex(lines, "ms: som: fechando os clientes JACK do MIDI em segundo plano (ate 3 s)");
        const int givenUp = lineIndex(lines, "ms: som: um cliente JACK do MIDI nao fechou em 3 s (o servidor nao responde)");
        ASSERT_GE(settingsSaved, 0) << output;
        EXPECT_GT(handedOver, settingsSaved) << output;
        EXPECT_GT(givenUp, handedOver) << output;
        EXPECT_LT(lineIndex(lines, "ENCERRAMENTO: a saida passou de"), 0) << output;
        ASSERT_TRUE(WIFEXITED(program.exitStatus())) << program.exitStatus() << output;
        EXPECT_EQ(WEXITSTATUS(program.exitStatus()), 0) << output;
        EXPECT_LT(lineIndex(lines, "CRASH:"), 0) << output;
    }

    RunningProgram next(dir / "quit-bound-next.txt");
    ASSERT_TRUE(next.start());
    ASSERT_TRUE(next.waitForLine("AUDIO_STATUS \"Pronto para tocar\"", 60000)) << next.output();
    EXPECT_TRUE(next.waitForLine("id=jack:Teclado Fechamento:out  -> LIGADA", 30000)) << next.output();
    ASSERT_TRUE(next.closeMainWindow());
    ASSERT_TRUE(next.waitForExit(30000)) << next.output();
}
