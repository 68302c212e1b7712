// The tests' JACK server fixture ends the servers it started, by their
// process ids, and no other process, whatever its name.
#include "support/TestEnv.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{
bool alive(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

bool endsWithin(pid_t pid, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (!alive(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !alive(pid);
}
} // namespace

// A process whose command line reads like the fixture's server (a user's
// own server of that name, or anything else) is left alone.
TEST(JackDummyServer, LeavesAProcessOfTheSameNameAlone)
{
    // "sleep" under a name that reads "jackd -n tavreltest-jack -d dummy 3600";
    // long enough to outlast the fixture's wait for its turn on a busy machine
    // (it is ended below, by its id).
    const pid_t other = tavreltest::spawnTied({ "jackd -n tavreltest-jack -d dummy", "3600" }, {}, "sleep");
    ASSERT_GT(other, 0);

    {
        tavreltest::JackDummyServer server { 48000, 128 };
        if (!server.isRunning())
        {
            ::kill(other, SIGKILL);
            ::waitpid(other, nullptr, 0);
            GTEST_SKIP() << tavreltest::noJackServerMark << server.whyNotRunning();
        }
        EXPECT_TRUE(alive(other)) << "the fixture ended a process it did not start";
    }
    EXPECT_TRUE(alive(other));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

// A server left running by a test process that was killed (it gave up its
// turn without ending its server) is ended at the next start, by its id, and
// a fresh server takes its place; the fixture's own server ends with it.
TEST(JackDummyServer, EndsTheServerAKilledTestLeftBehind)
{
    pid_t orphan = -1;
    {
        tavreltest::JackDummyServer left { 48000, 128 };
        TAVREL_SKIP_WITHOUT_JACK(left);
        orphan = left.processId();
        left.abandon();
    }
    ASSERT_GT(orphan, 0);
    ASSERT_TRUE(alive(orphan)) << "an abandoned server runs on";

    pid_t fresh = -1;
    {
        tavreltest::JackDummyServer server { 48000, 128 };
        EXPECT_TRUE(endsWithin(orphan, 100)) << "the orphan was not ended";
        ASSERT_TRUE(server.isRunning());
        fresh = server.processId();
        EXPECT_NE(fresh, orphan);
    }
    EXPECT_TRUE(endsWithin(fresh, 100));
}

TEST(JackDummyServer, EndAbandonedEndsTheLeftServerWithoutStartingOne)
{
    pid_t orphan = -1;
    {
        tavreltest::JackDummyServer left { 48000, 128 };
        TAVREL_SKIP_WITHOUT_JACK(left);
        orphan = left.processId();
        left.abandon();
    }
    ASSERT_TRUE(alive(orphan)) << "an abandoned server runs on";
    tavreltest::JackDummyServer::endAbandoned();
    EXPECT_TRUE(endsWithin(orphan, 100)) << "the orphan was not ended";
}
