#pragma once

// Rounds of a writer child process killed with SIGKILL at random instants: the
// crash-safety tests of the scenes files start tests/scenes/writer in a mode,
// kill it, and check what it left on disk after each round.
#include "support/TiedChild.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace scenetest
{
// Starts the writer with `args`; its standard output is `readFd`.
inline pid_t startKillWriter(const juce::StringArray& args, int& readFd)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    std::vector<std::string> texts { TAVREL_SCENES_KILL_WRITER };
    for (const auto& a : args)
        texts.push_back(a.toStdString());
    const pid_t pid =
        tavreltest::spawnTied(texts, tavreltest::ChildActions().dup2(fds[1], 1).close(fds[0]).close(fds[1]));
    ::close(fds[1]);
    readFd = fds[0];
    return pid;
}

// Runs `rounds` rounds and calls `check(round)` after each kill; stops at the
// first failure. Every third round kills at any instant, start-up included;
// the others once the writer has written a version and is writing the next.
// Returns how many writers died of the signal.
inline int runKilledWriterRounds(const juce::StringArray& args, int rounds, const std::function<void(int)>& check)
{
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    int killedMidRun = 0;
    for (int round = 0; round < rounds; ++round)
    {
        int out = -1;
        const pid_t pid = startKillWriter(args, out);
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return killedMidRun;
        if (round % 3 != 1)
        {
            char buffer[8] {};
            EXPECT_GT(::read(out, buffer, sizeof(buffer)), 0) << "the writer did not start";
        }
        ::usleep((useconds_t) delayUs(random));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
        if (WIFSIGNALED(status))
            ++killedMidRun;
        check(round);
        if (::testing::Test::HasFailure())
            break;
    }
    return killedMidRun;
}
} // namespace scenetest
