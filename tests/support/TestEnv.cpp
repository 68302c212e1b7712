#include "support/TestEnv.h"

#include "platform/DisplayPreparation.h"
#include "support/TiedChild.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavreltest
{
namespace
{
int spawn(const std::vector<std::string>& args)
{
    // No open file of this process reaches the child: a JACK server started
    // by a test that plays through JACK would otherwise hold copies of the
    // sockets of the test's own JACK clients, which a user's server never does.
    return spawnTied(args, ChildActions()
                               .open(1, "/dev/null", O_WRONLY)
                               .open(2, "/dev/null", O_WRONLY)
                               .closeFrom(3));
}

// Runs a program (spawned as above) to its end: its exit code, or -1 when it
// could not start, died by a signal or ran past timeoutMs (then it is killed).
int runQuietly(const std::vector<std::string>& args, int timeoutMs)
{
    const int pid = spawn(args);
    if (pid <= 0)
        return -1;
    for (int waited = 0;; waited += 10)
    {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (waited >= timeoutMs)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The JACK servers running on this machine that are not this process's
// children (read from /proc, by program name).
int otherJackServers()
{
    int count = 0;
    for (const auto& entry : juce::File("/proc").findChildFiles(juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();
        if (pid <= 0 || entry.getFileName() != juce::String(pid))
            continue;
        const auto comm = entry.getChildFile("comm").loadFileAsString().trim();
        if (comm != "jackd" && comm != "jackdbus")
            continue;
        const auto stat = entry.getChildFile("stat").loadFileAsString();
        const auto parent = stat.fromLastOccurrenceOf(")", false, false).trim().fromFirstOccurrenceOf(" ", false, false)
                                .getIntValue();
        count += parent == (int) ::getpid() ? 0 : 1;
    }
    return count;
}

void stop(int pid, int graceMs)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < graceMs / 20; ++i)
    {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

struct XvfbHolder
{
    int pid = -1;
    ~XvfbHolder() { stop(pid, 1000); }
};

// Where the test JACK server of this machine is recorded while it runs: its
// process id and start time, so that a later test process can tell it from
// any other process that has since been given the same id.
constexpr const char* jackLockPath = "/tmp/tavreltest-jack.lock";
constexpr const char* jackRecordPath = "/tmp/tavreltest-jack.pid";

// The kernel's start time of a process (field 22 of /proc/PID/stat), and its
// command name; 0 and "" when there is no such process.
unsigned long long processStartTime(int pid, std::string* command = nullptr)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return 0;
    if (command != nullptr)
        *command = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22)
            return std::stoull(field);
    return 0;
}

// A process that is gone, or a zombie that only waits for its parent.
bool processEnded(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

void recordServer(int pid)
{
    std::ofstream out(jackRecordPath, std::ios::trunc);
    if (pid > 0)
        out << pid << ' ' << processStartTime(pid) << '\n';
}

// A server recorded by a test process that was killed before it could end
// it (its process is no child of ours): ended by the recorded id, after
// making sure that id still names that server.
void endRecordedOrphan()
{
    std::ifstream in(jackRecordPath);
    int pid = 0;
    unsigned long long started = 0;
    if (!(in >> pid >> started) || pid <= 0 || started == 0)
        return;
    std::string command;
    if (processStartTime(pid, &command) != started || command != "jackd")
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100 && !processEnded(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!processEnded(pid))
        ::kill(pid, SIGKILL);
    for (int i = 0; i < 250 && !processEnded(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

ScopedEnv::ScopedEnv(const char* variable, const juce::String& value) : name(variable)
{
    if (const char* old = std::getenv(variable))
    {
        hadValue = true;
        previous = old;
    }
    ::setenv(variable, value.toRawUTF8(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (hadValue)
        ::setenv(name.c_str(), previous.c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

TempDir::TempDir()
{
    dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
              .getChildFile("tavreltest-" + juce::String(::getpid()) + "-" + juce::Uuid().toString());
    dir.createDirectory();
}

TempDir::~TempDir()
{
    dir.deleteRecursively();
}

namespace
{
bool startDisplay(XvfbHolder& holder)
{
    if (const char* d = std::getenv("DISPLAY"); d != nullptr && *d != 0
        && std::system("xdpyinfo >/dev/null 2>&1") == 0)
        return true;

    // Xvfb picks a free display number itself and writes it to the pipe, so
    // parallel test processes never race for one.
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = spawnTied({ "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                                  "-noreset" },
                                ChildActions()
                                    .close(fds[0])
                                    .dup2(fds[1], 3)
                                    .open(1, "/dev/null", O_WRONLY)
                                    .open(2, "/dev/null", O_WRONLY));
    ::close(fds[1]);
    if (pid <= 0)
    {
        ::close(fds[0]);
        return false;
    }
    holder.pid = pid;

    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty())
        return false;
    const std::string display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
    return true;
}
} // namespace

bool ensureDisplay()
{
    static XvfbHolder holder;
    static bool ok = [] {
        const bool started = startDisplay(holder);
        // A bare server has no window manager: create the atoms the framework
        // only looks up, so that windows can be opened.
        return started && tavrelplatform::prepareDisplayForWindows();
    }();
    // The framework opens the display once per process, the first time anything
    // asks for the screens: a test that asked before this server existed left
    // it without one, and no window can open in this process any more. Such a
    // process has no display for the tests (they skip, never half-run).
    return ok && !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

JackDummyServer::JackDummyServer(int sampleRate, int period) : rate(sampleRate), frames(period)
{
    // One JACK server at a time on this machine: servers share JACK's
    // shared-memory registry, and clients of concurrent servers then fail to
    // open now and then ("Cannot open ... client").
    lockFd = ::open(jackLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd >= 0)
        ::flock(lockFd, LOCK_EX);

    // Always the same name: JACK's registry has room for eight servers and a
    // server that did not end cleanly keeps its entry until a server of the
    // same name takes it over, so fresh names would fill it within a run.
    // Holding the turn, a recorded server still running is an orphan of a
    // test process that was killed; it is ended by its recorded id, and no
    // other process (whatever its name) is touched.
    name = "tavreltest-jack";
    endRecordedOrphan();
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    start();
}

void JackDummyServer::endAbandoned()
{
    const int fd = ::open(jackLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::flock(fd, LOCK_EX);
    endRecordedOrphan();
    if (fd >= 0)
        ::close(fd);
}

bool JackDummyServer::start()
{
    if (running)
        return true;
    // Ready when jack_lsp can talk to it. On a loaded machine, and right after
    // a server of the same name ended, a start now and then takes long or the
    // server quits at once: one that quit is started again.
    failure.clear();
    const auto said = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("tavreltest-jackd-" + juce::String(::getpid()) + ".log");
    for (int attempt = 0; attempt < 3 && ! running; ++attempt)
    {
        // Real-time priority above the render workers of the other tests
        // running beside this one (70): at JACK's default (10) they starved
        // the server and its clients, which then skipped cycles and lost MIDI.
        // What it says goes to a file of this process, to be quoted if it fails.
        pid = spawnTied({ "jackd", "-n", name, "-P", "80", "-d", "dummy", "-r", std::to_string(rate), "-p",
                          std::to_string(frames) },
                        ChildActions()
                            .open(1, said.getFullPathName().toStdString(), O_WRONLY | O_CREAT | O_TRUNC)
                            .dup2(1, 2)
                            .closeFrom(3));
        if (pid <= 0)
        {
            failure = "jackd could not be run";
            break;
        }
        recordServer(pid);
        bool quit = false;
        int status = 0;
        for (int i = 0; i < 300 && ! running && ! quit; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            quit = ::waitpid(pid, &status, WNOHANG) == pid;
            running = ! quit && runQuietly({ "jack_lsp" }, 10000) == 0;
        }
        if (! running && ! quit)
            tavreltest::stop(pid, 5000);
        if (! running)
        {
            const auto output = said.loadFileAsString().trim().getLastCharacters(600).replace("\n", " | ");
            failure = std::string(quit ? (WIFEXITED(status) ? "jackd ended at once with status "
                                                                  + std::to_string(WEXITSTATUS(status))
                                                            : "jackd was ended by signal "
                                                                  + std::to_string(WTERMSIG(status)))
                                       : "no client could reach jackd within 15 s")
                      + " after " + std::to_string(attempt + 1) + " start(s); " + std::to_string(otherJackServers())
                      + " other JACK server(s) run on this machine; jackd said: \"" + output.toStdString() + "\"";
            pid = -1;
            recordServer(-1);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    said.deleteFile();
    return running;
}

void JackDummyServer::stop()
{
    // Time to end cleanly (and free its registry entry) even on a loaded machine.
    tavreltest::stop(pid, 5000);
    if (pid > 0)
        recordServer(-1);
    pid = -1;
    running = false;
}

void JackDummyServer::abandon()
{
    pid = -1;
    running = false;
    if (lockFd >= 0)
        ::close(lockFd);
    lockFd = -1;
}

JackDummyServer::~JackDummyServer()
{
    stop();
    if (lockFd >= 0)
        ::close(lockFd); // releases the lock
}

juce::File sourceRoot()
{
    if (const char* s = std::getenv("TAVREL_SOURCE_DIR"); s != nullptr && *s != 0)
        return juce::File(s);
    // The tree this build was configured from: a test binary finds its
    // fixtures wherever it is run from.
    return juce::File(TAVREL_TEST_SOURCE_ROOT);
}

juce::File screenshotFile(const juce::String& fileName)
{
    const auto binary = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    const auto folder = binary.getSiblingFile("screenshots").getChildFile(binary.getFileNameWithoutExtension());
    folder.createDirectory();
    return folder.getChildFile(fileName);
}
} // namespace tavreltest
