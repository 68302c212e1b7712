// A test process killed with SIGKILL takes what it started with it: its X
// server, its JACK server, its local HTTPS service and a plain child all end.
// The killed process is this binary again, running only this test in its
// "child" role; this process is made the reaper of what the child leaves, so
// it sees each of them end by waiting for it.
#include "support/LocalHttpsService.h"
#include "support/TestEnv.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr const char* childRole = "TAVRELTEST_TIED_CHILD_READY_FILE";

// The processes whose parent is `parent`, with their command names.
std::map<pid_t, juce::String> childrenOf(pid_t parent)
{
    std::map<pid_t, juce::String> found;
    for (const auto& entry : juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();
        if (!name.containsOnly("0123456789"))
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks, so it is cut at the last ')'.
        const auto stat = entry.getFile().getChildFile("stat").loadFileAsString();
        const auto afterName = stat.fromLastOccurrenceOf(")", false, false).trim();
        const auto fields = juce::StringArray::fromTokens(afterName, " ", "");
        if (fields.size() > 1 && fields[1].getIntValue() == parent)
            found[(pid_t) name.getIntValue()] =
                stat.fromFirstOccurrenceOf("(", false, false).upToLastOccurrenceOf(")", false, false);
    }
    return found;
}

bool reapedWithin(pid_t pid, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 20)
    {
        int status = 0;
        const auto r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD && ::kill(pid, 0) != 0))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
} // namespace

TEST(TiedChildren, AKilledTestTakesItsServersAndChildrenWithIt)
{
    // The child role: start everything, say so, and wait to be killed.
    if (const char* ready = std::getenv(childRole); ready != nullptr && *ready != 0)
    {
        ASSERT_TRUE(tavreltest::ensureDisplay());
        tavreltest::JackDummyServer jack;
        tavreltest::TempDir dir;
        tavreltest::LocalHttpsService service(dir.file());
        const auto sleeper = tavreltest::spawnTied({ "sleep", "600" });
        // Started from a thread that ends at once: the child stays, bound to the process.
        pid_t fromThread = -1;
        std::thread([&fromThread] { fromThread = tavreltest::spawnTied({ "sleep", "601" }); }).join();
        juce::File(ready).replaceWithText(juce::String(jack.isRunning() ? 1 : 0) + " " + juce::String(sleeper) + " "
                                          + juce::String(fromThread) + " " + juce::String(service.isRunning() ? 1 : 0));
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    if (!juce::File("/usr/bin/Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";
    // What the killed child leaves comes to this process, which waits for it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    tavreltest::TempDir dir;
    const auto ready = dir / "ready";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    pid_t child = -1;
    {
        tavreltest::ScopedEnv role(childRole, ready.getFullPathName());
        // A display no server holds: the child starts its own X server.
        tavreltest::ScopedEnv display("DISPLAY", ":65000");
        child = tavreltest::spawnTied(
            { self.toStdString(),
              std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name() },
            tavreltest::ChildActions()
                .open(1, (dir / "child.out").getFullPathName().toStdString(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                .dup2(1, 2));
    }
    ASSERT_GT(child, 0);
    // JACK servers take turns machine-wide: the child may wait for its turn.
    for (int waited = 0; waited < 180000 && !ready.existsAsFile(); waited += 50)
    {
        ASSERT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << (dir / "child.out").loadFileAsString();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the file's text is written whole by then
    const auto facts = juce::StringArray::fromTokens(ready.loadFileAsString(), " ", "");
    ASSERT_EQ(facts.size(), 4) << (dir / "child.out").loadFileAsString();
    const bool jackRan = facts[0] == "1";
    const auto sleeper = (pid_t) facts[1].getIntValue(), fromThread = (pid_t) facts[2].getIntValue();
    EXPECT_EQ(facts[3], "1") << "the local service ran";

    const auto started = childrenOf(child);
    juce::StringArray names;
    for (const auto& [pid, name] : started)
        names.add(name);
    EXPECT_TRUE(names.contains("Xvfb")) << names.joinIntoString(",");
    EXPECT_TRUE(names.contains("python3")) << names.joinIntoString(",");
    if (jackRan)
    {
        EXPECT_TRUE(names.contains("jackd")) << names.joinIntoString(",");
    }
    EXPECT_EQ(started.count(sleeper), 1u);
    EXPECT_EQ(started.count(fromThread), 1u) << "a child started from a thread that ended still runs";

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    for (const auto& [pid, name] : started)
        EXPECT_TRUE(reapedWithin(pid, 10000)) << name << " (" << pid << ") outlived the killed test";
}
