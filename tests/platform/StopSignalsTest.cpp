#include "platform/StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// SIGTERM and SIGINT no longer end the process: each becomes a byte on the
// pipe, read back (the last one) by takePending; uninstall puts the earlier
// actions back.
TEST(StopSignals, StopsBecomeBytesOnThePipe)
{
    struct sigaction before;
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);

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
    EXPECT_STREQ(tavrelplatform::StopSignals::name(SIGTERM), "SIGTERM");
    EXPECT_STREQ(tavrelplatform::StopSignals::name(SIGINT), "SIGINT");

    tavrelplatform::StopSignals::uninstall();
    struct sigaction after;
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A process whose message thread never reads its stops still ends: the third
// unread stop takes the default action. Two are tolerated (a terminal's
// Ctrl+C and a script's `kill` arrive together).
TEST(StopSignals, ThirdUnreadStopEndsTheProcess)
{
    for (const int stops : { 2, 3 })
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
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
