#include "support/LocalHttpsService.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Every test that skips itself adds a line, its name and the reason it gave,
// to the file TAVREL_SKIPPED_LOG names: the test command lists them in its
// summary, so a test that did not run never reads as a pass.
class SkipLog : public ::testing::EmptyTestEventListener
{
public:
    explicit SkipLog(std::string file) : path(std::move(file)) {}

    // The name is taken when the test starts: the framework holds its own
    // lock while it reports a result, so asking it then would wait forever.
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        name = std::string(test.test_suite_name()) + "." + test.name();
    }

    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.skipped())
            return;
        std::string reason = result.message();
        for (auto& c : reason)
            if (c == '\n' || c == '\t')
                c = ' ';
        const std::string line = (name.empty() ? std::string("(outside a test)") : name) + "\t" + reason + "\n";
        // One write to a file opened for appending: lines of processes that
        // run side by side do not mix.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }

private:
    std::string path, name;
};
} // namespace

// Every test binary runs with JUCE initialised on the main thread, which is the
// message thread for the whole run.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* log = std::getenv("TAVREL_SKIPPED_LOG"); log != nullptr && *log != 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipLog(log));

    // With no DISPLAY the framework falls back to ":0.0", which on a machine
    // without X is often the short-lived Xvfb of a neighbouring test process:
    // attaching to it kills this process when that server goes away. A display
    // no server holds keeps such a process headless; tests that need windows
    // start their own server (tavreltest::ensureDisplay).
    if (const char* d = std::getenv("DISPLAY"); d == nullptr || *d == 0)
        ::setenv("DISPLAY", ":65000", 1);

    // Nothing a test runs may read or write the real user's settings, library or
    // caches: the whole process gets a home of its own (tests that need a given
    // folder still move HOME themselves), removed when the run ends.
    std::string home = (std::getenv("TMPDIR") != nullptr && *std::getenv("TMPDIR") != 0 ? std::string(std::getenv("TMPDIR")) : std::string("/tmp"))
                       + "/tavreltest-home-XXXXXX";
    const bool ownHome = ::mkdtemp(home.data()) != nullptr;
    if (ownHome)
    {
        ::setenv("HOME", home.c_str(), 1);
        for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
            ::unsetenv(variable);
        // The user's runtime folder holds the sockets of the programs the user
        // runs; the programs a test starts get one of their own.
        const std::string runtime = home + "/runtime";
        if (::mkdir(runtime.c_str(), 0700) == 0)
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    // Nor may it reach a server that happens to run on this machine: a JACK
    // server under the default name would be opened by every audio host a
    // test builds, and then play, drain queues and reconnect underneath the
    // test. Clients look for a server no one starts; tests that play through
    // JACK start their own (tavreltest::JackDummyServer names it).
    ::setenv("JACK_DEFAULT_SERVER", ("tavreltest-none-" + std::to_string(::getpid())).c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);

    // Likewise the maker's update and library services: the catalog page and
    // the timbre picker fetch in the background as soon as they open, so
    // every request goes to a port that refuses at once unless the test points
    // the services at its own local service.
    tavreltest::ClosedPort noService;
    for (const char* variable : { "TAVRELDAW_QA_SERVICE_HOST", "TAVRELDAW_QA_UPDATE_HOST" })
        if (const char* v = std::getenv(variable); v == nullptr || *v == 0)
            ::setenv(variable, noService.authority().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (ownHome)
        juce::File(home).deleteRecursively();

    // CTest runs one test per process: one that skipped itself (a package or
    // server missing) answers with the code CTest counts as skipped, so a
    // missing install step shows instead of passing.
    const auto& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0)
        return TAVREL_TEST_SKIP_CODE;
    return result;
}
