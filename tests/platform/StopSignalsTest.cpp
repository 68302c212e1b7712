#include "platform/StopSignals.h"
#include "support/TestEnv.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// SIGTERM, SIGINT and SIGHUP no longer end the process: each becomes a byte
// on the pipe, read back (the last one) by takePending; uninstall puts the
// earlier actions back.
TEST(StopSignals, StopsBecomeBytesOnThePipe)
{
    struct sigaction before, beforeHup;
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &beforeHup), 0);

    const int fd = tavrelplatform::StopSignals::install();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(tavrelplatform::StopSignals::install(), fd);
    EXPECT_EQ(tavrelplatform::StopSignals::takePending(), 0);

    ::raise(SIGTERM);
    EXPECT_EQ(tavrelplatform::StopSignals::takePending(), SIGTERM);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    EXPECT_EQ(tavrelplatform::StopSignals::takePending(), SIGINT);
    EXPECT_EQ(tavrelplatform::StopSignals::takePending(), 0);
    ::raise(SIGHUP); // a closed terminal
    EXPECT_EQ(tavrelplatform::StopSignals::takePending(), SIGHUP);
    EXPECT_STREQ(tavrelplatform::StopSignals::name(SIGTERM), "SIGTERM");
    EXPECT_STREQ(tavrelplatform::StopSignals::name(SIGINT), "SIGINT");
    EXPECT_STREQ(tavrelplatform::StopSignals::name(SIGHUP), "SIGHUP");

    tavrelplatform::StopSignals::uninstall();
    struct sigaction after, afterHup;
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &afterHup), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(afterHup.sa_handler, beforeHup.sa_handler);
}

// A process whose message thread never reads its stops still ends: the third
// unread stop takes the default action. Two are tolerated (a terminal's
// Ctrl+C and a script's `kill` arrive together).
TEST(StopSignals, ThirdUnreadStopEndsTheProcess)
{
    for (const int stops : { 2, 3 })
    {
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            tavreltest::tieToParent(parent);
            if (tavrelplatform::StopSignals::install() < 0)
                ::_exit(3);
            for (int i = 0; i < stops; ++i)
                ::raise(SIGTERM);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (stops < 3)
        {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << stops << " status " << status;
        }
        else
        {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << stops << " status " << status;
        }
    }
}

// A process whose message thread is held for good (here in a plain open of a
// FIFO nobody writes to, as a reader that opened a player's FIFO would be)
// still ends at a single stop: unread, it takes the default action after the
// grace period.
TEST(StopSignals, ASingleStopEndsAProcessHeldInAnOpen)
{
    tavreltest::TempDir dir;
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        tavreltest::tieToParent(parent);
        ::close(ready[0]);
        if (tavrelplatform::StopSignals::install() < 0)
            ::_exit(3);
        [[maybe_unused]] const auto w = ::write(ready[1], "r", 1);
        ::open(fifo.getFullPathName().toRawUTF8(), O_RDONLY); // never returns: no writer
        ::_exit(4);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGTERM), 0);

    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "one stop left the held process running";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
}
