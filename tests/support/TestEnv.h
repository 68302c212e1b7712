#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

// Helpers that let tests use real services of this machine: temporary folders,
// an X display (Xvfb when none is set), and a JACK server on the dummy driver.
namespace tavreltest
{
// Sets an environment variable for the lifetime of the object and puts the
// previous value (or its absence) back afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const juce::String& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    std::string previous;
    bool hadValue = false;
};

// A fresh folder under the system temp folder, deleted with its contents on destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const juce::File& file() const noexcept { return dir; }
    juce::File operator/(const juce::String& name) const { return dir.getChildFile(name); }

private:
    juce::File dir;
};

// Makes sure DISPLAY names a working X server for this process, starting one
// Xvfb for the whole process when needed, and prepares it for windows (a bare
// server lacks the window-manager atoms the framework expects). Returns false
// when none can be had, or when the framework already looked for the screens
// before the server existed (it does so once per process).
bool ensureDisplay();

// A JACK server on the dummy driver, private to this test (own server name,
// exported as JACK_DEFAULT_SERVER so JUCE's JACK device type finds it). Test
// processes take turns: the constructor waits until no other one runs.
class JackDummyServer
{
public:
    explicit JackDummyServer(int sampleRate = 48000, int period = 128);
    ~JackDummyServer();
    bool isRunning() const noexcept { return running; }
    // Why the last start failed, in plain words (what jackd said, how it
    // ended, how many other JACK servers run on the machine); empty while it runs.
    const std::string& whyNotRunning() const noexcept { return failure; }
    // Ends the server (its clients see it quit) and starts it again under the
    // same name, keeping the machine-wide turn; start returns once clients
    // can connect.
    void stop();
    bool start();
    const std::string& serverName() const noexcept { return name; }
    int processId() const noexcept { return pid; }
    // Leaves the server running and gives up the turn, as a test process
    // that is killed does; the next server's start ends it.
    void abandon();
    // Ends, in its own turn, a server that a killed test process left
    // running (by the id it recorded; nothing else is touched).
    static void endAbandoned();

private:
    int pid = -1;
    int lockFd = -1;
    int rate = 48000, frames = 128;
    bool running = false;
    std::string name;
    std::string failure;
};

// What a test that could not start its own JACK server says when it skips: the
// test command counts such skips apart from faults and lists them in its summary.
inline constexpr const char* noJackServerMark = "could not start its JACK server: ";

// Source tree root (for test data that lives in the repository).
juce::File sourceRoot();

// Where a test binary leaves the pictures it draws for people to look at: a
// folder of its own, "screenshots/<binary>" beside it under the build folder
// (never the folder it runs in), made on first use.
juce::File screenshotFile(const juce::String& fileName);
} // namespace tavreltest

// In a test body or SetUp: skips the test, saying why, when its JACK server
// did not start (a machine short of JACK servers is no fault of the program).
#define TAVREL_SKIP_WITHOUT_JACK(server)                                                                              \
    if (!(server).isRunning())                                                                                        \
    GTEST_SKIP() << tavreltest::noJackServerMark << (server).whyNotRunning()
