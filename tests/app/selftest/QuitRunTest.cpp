// The quit while the JACK server does not answer: on a busy machine a server
// can take seconds to let a client go, and one that is stopped never does.
#include "ProgramRun.h"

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
} // namespace

// The player closes the window while the server answers nothing: the program
// still ends, within the quit's limit (20 s) and well inside the 30 s a
// player would wait, and the setup was saved (both save steps reached) before
// the first step that waits on the server.
TEST_F(ProgramRun, TheQuitEndsAndSavesFirstWhileTheJackServerDoesNotAnswer)
{
    RunningProgram program(dir / "program.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("AUDIO_STATUS \"Pronto para tocar\"", 30000)) << program.output();
    ASSERT_GT(jack->processId(), 0);

    {
        StoppedServer stopped(jack->processId());
        ASSERT_TRUE(program.closeMainWindow());
        ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    }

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
