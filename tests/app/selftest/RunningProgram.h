#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace programrun
{
// How often the fragment stands in the text.
int occurrencesIn(const juce::String& text, const juce::String& fragment);
} // namespace programrun

// The built program as a real child process: standard output and error go
// to a file the test reads while the program runs.
class RunningProgram
{
public:
    explicit RunningProgram(const juce::File& outputFile);
    ~RunningProgram();

    bool start(const juce::StringArray& arguments = {});
    // The same with a framework lock folder (/var/tmp) of its own, in a
    // private mount namespace, so that a copy running elsewhere on the
    // machine does not count; false where no such namespace can be made.
    bool startWithPrivateLock(const juce::StringArray& arguments = {});
    // The same in a mount namespace of its own where each of `files` reads
    // as empty: a system without those libraries, for the program.
    bool startWithFilesHidden(const juce::StringArray& files, const juce::StringArray& arguments = {});
    // Starts it as a later launch beside `running`: in the same private lock
    // folder, where it finds that copy.
    bool startBeside(const RunningProgram& running, const juce::StringArray& arguments = {});
    // Waits for a line containing fragment; false on time-out or exit.
    bool waitForLine(const juce::String& fragment, int timeoutMs);
    // How often the output holds a fragment, and a wait until it holds it at
    // least `atLeast` times (false on time-out).
    int countInOutput(const juce::String& fragment) const;
    bool waitForCount(const juce::String& fragment, int atLeast, int timeoutMs);
    // Waits for the process to end; false on time-out (it keeps running).
    bool waitForExit(int timeoutMs);
    void kill();
    void sendSignal(int signal);

    bool hasExited() const noexcept { return exited; }
    int exitStatus() const noexcept { return status; }
    juce::String output() const { return file.loadFileAsString(); }

    // Asks the program's windows to close the way a window manager does
    // (WM_DELETE_WINDOW to each top-level window of this process).
    bool closeMainWindow();
    // The titles of this process's windows (UTF-8), empty when it has none.
    juce::StringArray windowTitles();
    // Waits until one of its windows carries the title; false on time-out or exit.
    bool waitForWindowTitle(const juce::String& title, int timeoutMs);
    pid_t processId() const noexcept { return pid; }


private:
    bool spawn(const std::vector<std::string>& prefix, const juce::StringArray& arguments);

    juce::File file;
    pid_t pid = -1;
    bool exited = false;
    int status = 0;
};
