// A later launch by the same user while the program runs: no second copy
// starts, and the launch does not end in silence. The two copies run with a
// framework lock folder of their own, so a copy running elsewhere on the
// machine plays no part.
#include "DesktopInput.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

using namespace programrun;

namespace
{
// Private mount namespaces (for the lock folder) need the right to make them.
bool privateLockFoldersAvailable()
{
    return std::system("unshare -m true >/dev/null 2>&1") == 0;
}

const char* const requestLine = "INSTANCIA: outra abertura pediu a janela; janela principal trazida para a frente";
} // namespace

// The running copy brings its main window forward (it asks the window
// manager to activate it) and logs it; the later launch says so on its error
// output and ends with status 0. While the running copy cannot answer (it is
// stopped), the later launch gives up after a few seconds, says so and ends
// with status 1; the stopped copy answers once it runs again. The running
// copy then quits normally.
TEST_F(ProgramRun, ALaterLaunchBringsTheRunningWindowForward)
{
    if (!privateLockFoldersAvailable())
        GTEST_SKIP() << "no private mount namespace can be made here (unshare -m)";

    RunningProgram running(dir / "running.txt");
    ASSERT_TRUE(running.startWithPrivateLock());
    ASSERT_TRUE(running.waitForLine("WINDOW: outer=", 60000)) << running.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // the splash has gone

    {
        SCOPED_TRACE("the running copy does not answer");
        running.sendSignal(SIGSTOP);
        RunningProgram later(dir / "later-stopped.txt");
        ASSERT_TRUE(later.startBeside(running));
        const auto waitStarted = juce::Time::getMillisecondCounter();
        const bool ended = later.waitForExit(30000);
        running.sendSignal(SIGCONT);
        ASSERT_TRUE(ended) << later.output();
        EXPECT_GE(juce::Time::getMillisecondCounter() - waitStarted, 4000u);
        EXPECT_TRUE(WIFEXITED(later.exitStatus())) << later.exitStatus();
        EXPECT_EQ(WEXITSTATUS(later.exitStatus()), 1);
        EXPECT_EQ(later.output().trim(),
                  juce::String::fromUTF8("TavrelDAW já está aberto, mas não respondeu ao pedido de mostrar a janela."));
        // Running again, it answers the request it could not read in time.
        EXPECT_TRUE(running.waitForCount(requestLine, 1, 10000)) << running.output();
    }

    {
        SCOPED_TRACE("the running copy answers");
        desktopinput::ActivationRequests activations;
        RunningProgram later(dir / "later.txt");
        ASSERT_TRUE(later.startBeside(running));
        ASSERT_TRUE(later.waitForExit(30000)) << later.output();
        EXPECT_TRUE(WIFEXITED(later.exitStatus())) << later.exitStatus();
        EXPECT_EQ(WEXITSTATUS(later.exitStatus()), 0);
        EXPECT_EQ(later.output().trim(),
                  juce::String::fromUTF8("TavrelDAW já está aberto: a janela dele foi trazida para a frente."));
        EXPECT_EQ(activations.waitForWindowOf(running.processId(), 10000), "TavrelDAW");
        EXPECT_TRUE(running.waitForCount(requestLine, 2, 10000)) << running.output();
    }

    EXPECT_FALSE(running.waitForExit(0)) << running.output();
    ASSERT_TRUE(running.closeMainWindow());
    ASSERT_TRUE(running.waitForExit(30000)) << running.output();
    expectCleanEnd(running, running.output());
}
