#include "platform/CrashHandler.h"
#include "support/TestEnv.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>

namespace
{
struct ChildResult
{
    bool started = false;
    int status = 0;
};

ChildResult runChild(const juce::File& log, const char* mode)
{
    const std::string program = TAVREL_CRASH_CHILD;
    const std::string logPath = log.getFullPathName().toStdString();
    const pid_t pid =
        tavreltest::spawnTied({ program, logPath, mode }, tavreltest::ChildActions().open(1, "/dev/null", O_WRONLY));
    ChildResult result;
    result.started = pid > 0;
    if (result.started)
        ::waitpid(pid, &result.status, 0);
    return result;
}

struct CrashCase
{
    const char* mode;
    int signal;
    const char* frameNamed; // a function that must be named in the stack
};

class CrashHandlerChild : public ::testing::TestWithParam<CrashCase>
{
};
} // namespace

// A real process crashes on purpose: the handler must leave the header and
// stack lines in the already-open log (after what was there before) and the
// process must still end by the original signal.
TEST_P(CrashHandlerChild, WritesStackThenDiesBySignal)
{
    tavreltest::TempDir dir;
    const auto log = dir / "TavrelDAW.log";
    ASSERT_TRUE(log.replaceWithText("linha anterior\n", false, false, "\n"));

    const auto result = runChild(log, GetParam().mode);
    ASSERT_TRUE(result.started);
    ASSERT_TRUE(WIFSIGNALED(result.status)) << "status " << result.status;
    EXPECT_EQ(WTERMSIG(result.status), GetParam().signal);

    const auto text = log.loadFileAsString();
    EXPECT_TRUE(text.startsWith("linha anterior\n"));
    const auto crashAt = text.indexOf("CRASH: excecao nao tratada; pilha:\n");
    ASSERT_GE(crashAt, 0) << text;
    EXPECT_TRUE(text.contains("signal=" + juce::String(GetParam().signal)));

    // backtrace_symbols_fd writes one line per frame: "binary(symbol+0x..) [0x..]".
    juce::StringArray frames;
    frames.addLines(text.substring(crashAt));
    int frameLines = 0;
    for (auto& line : frames)
        if (line.contains("[0x") && line.contains("]"))
            ++frameLines;
    EXPECT_GE(frameLines, 3) << text;
    EXPECT_TRUE(text.contains("tavrel_crash_child")) << text;
    // The deliberate crash site is named in the stack.
    EXPECT_TRUE(text.contains(GetParam().frameNamed)) << text;
}

INSTANTIATE_TEST_SUITE_P(Modes, CrashHandlerChild,
                         ::testing::Values(CrashCase { "segv", SIGSEGV, "crashHere" },
                                           CrashCase { "abort", SIGABRT, "abort" },
                                           CrashCase { "thread", SIGSEGV, "crashHere" },
                                           // A stack overflow is reported from the thread's alternate
                                           // stack: on the installing thread and on one started later.
                                           CrashCase { "overflow", SIGSEGV, "overflowStack" },
                                           CrashCase { "overflow-thread", SIGSEGV, "overflowStack" }));

TEST(CrashHandler, RefusesClosedDescriptorAndUninstallsCleanly)
{
    EXPECT_FALSE(tavrelplatform::CrashHandler::install(-1, "x"));
    EXPECT_FALSE(tavrelplatform::CrashHandler::installForFile("/nonexistent-folder/x/y.log", "x"));
    EXPECT_FALSE(tavrelplatform::CrashHandler::isInstalled());

    tavreltest::TempDir dir;
    const auto path = (dir / "a.log").getFullPathName();
    ASSERT_TRUE(tavrelplatform::CrashHandler::installForFile(path.toRawUTF8(), "x"));
    EXPECT_TRUE(tavrelplatform::CrashHandler::isInstalled());
    tavrelplatform::CrashHandler::uninstall();
    EXPECT_FALSE(tavrelplatform::CrashHandler::isInstalled());
}
