#include "platform/StopSignals.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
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
