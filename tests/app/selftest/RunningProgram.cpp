/*
 * Runs the program under test as a child process and lets a test watch it from outside. The start
 * variants go through one spawn, which sends stdout and stderr to a file; the line and count waits
 * poll that file until a deadline. Process id, exit flag and raw wait status are shared state:
 * waiting for the exit or killing reaps the child, and signals and window calls then do nothing.
 */
#include "RunningProgram.h"
#include "DesktopInput.h"
#include "support/SharedLibraries.h"
#include "support/TiedChild.h"
#include "support/WindowCloseRequest.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

RunningProgram::RunningProgram(const juce::File& outputFile) : file(outputFile) {}

RunningProgram::~RunningProgram()
{
    // Ends and reaps a program still running when the test leaves its scope early, as a failed
    // ASSERT does.
    kill();
}

bool RunningProgram::start(const juce::StringArray& arguments)
{
    return spawn({}, arguments);
}

bool RunningProgram::startWithPrivateLock(const juce::StringArray& arguments)
{
    // Both exec in place, so the process id is the program's own.
    return spawn({ "unshare", "-m", "sh", "-c", "mount -t tmpfs tmpfs /var/tmp && exec \"$0\" \"$@\"" }, arguments);
}

bool RunningProgram::startWithFilesHidden(const juce::StringArray& files, const juce::StringArray& arguments)
{
    std::vector<std::string> prefix;
    for (const auto& word : tavreltest::withFilesHidden(files))
        prefix.push_back(word.toStdString());
    return spawn(prefix, arguments);
}

// Joins the mount namespace of the running program, so both see the same /var/tmp, including a
// private one mounted by startWithPrivateLock.
bool RunningProgram::startBeside(const RunningProgram& running, const juce::StringArray& arguments)
{
    if (running.pid <= 0)
        return false;
    return spawn({ "nsenter", "--mount=/proc/" + std::to_string(running.pid) + "/ns/mnt", "--" }, arguments);
}

bool RunningProgram::spawn(const std::vector<std::string>& prefix, const juce::StringArray& arguments)
{
    const std::string program = TAVRELDAW_BINARY;
    const std::string outPath = file.getFullPathName().toStdString();
    // The prefix is a command that finally runs the program, so its words come first: "nsenter",
    // its options, "--", then the program and its arguments. An empty prefix starts the program
    // directly.
    std::vector<std::string> texts(prefix);
    texts.push_back(program);
    for (const auto& a : arguments)
        texts.push_back(a.toStdString());
    // Tied to the test process: a test that is killed does not leave the
    // program running on its display.
    pid = tavreltest::spawnTied(texts, tavreltest::ChildActions()
                                           .open(0, "/dev/null", O_RDONLY)
                                           .open(1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                           .dup2(1, 2));
    const bool ok = pid > 0;
    if (! ok)
        pid = -1;
    exited = false;
    return ok;
}

bool RunningProgram::waitForExit(int timeoutMs)
{
    // Nothing was started, so there is no child to wait for.
    if (pid <= 0)
        return exited;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! exited)
    {
        // With WNOHANG the call returns 0 while the child runs. A timeout of 0 therefore polls
        // once and returns without sleeping, which the other waits use as an "has it ended" check.
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            exited = true;
            break;
        }
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool RunningProgram::waitForLine(const juce::String& fragment, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        if (output().contains(fragment))
            return true;
        // The file is read again because the program may have written the line after the read
        // above and then ended.
        if (waitForExit(0) || juce::Time::getMillisecondCounter() >= deadline)
            return output().contains(fragment);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int RunningProgram::countInOutput(const juce::String& fragment) const
{
    return programrun::occurrencesIn(output(), fragment);
}

bool RunningProgram::waitForCount(const juce::String& fragment, int atLeast, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (countInOutput(fragment) < atLeast)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void RunningProgram::kill()
{
    // A reaped process id can be given to another process, so the exit flag must be checked before
    // signalling.
    if (pid > 0 && ! exited)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        exited = true;
    }
}

void RunningProgram::sendSignal(int signal)
{
    if (pid > 0 && ! exited)
        ::kill(pid, signal);
}

namespace
{
// The framework writes WM_NAME as UTF-8 text.
juce::String titleOf(Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    juce::String title;
    if (XGetWindowProperty(display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &count, &remaining,
                           &data)
            == Success
        && data != nullptr)
    {
        // Format 8 means the count is in bytes, as fromUTF8 expects.
        if (format == 8)
            title = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int) count);
        XFree(data);
    }
    return title;
}

} // namespace

juce::StringArray RunningProgram::windowTitles()
{
    juce::StringArray titles;
    if (pid <= 0 || exited)
        return titles;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return titles;
    for (const auto window : desktopinput::windowsOfProcess(pid))
        titles.add(titleOf(display, (Window) window));
    XCloseDisplay(display);
    return titles;
}

bool RunningProgram::waitForWindowTitle(const juce::String& title, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // Gives up as soon as the program ends; the title must match a whole window title.
    while (! waitForExit(0) && juce::Time::getMillisecondCounter() < deadline)
    {
        if (windowTitles().contains(title))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool RunningProgram::closeMainWindow()
{
    if (pid <= 0 || exited)
        return false;
    const auto windows = desktopinput::windowsOfProcess(pid);
    bool sent = false;
    // The request goes to each window of the process; calling before "|| sent" keeps an earlier
    // success from skipping the rest. True means a request was sent, not that the program ended.
    for (const auto window : windows)
        sent = tavreltest::sendWindowCloseRequest(window) || sent;
    return sent;
}
