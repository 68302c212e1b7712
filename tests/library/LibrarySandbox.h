#pragma once

// A private home, settings folder and data folder for library tests, and the
// helpers that fill a library folder with real audio files.
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <mutex>

namespace librarytest
{
// HOME (the user settings folder follows it) and the data folder in a temporary folder.
struct Sandbox
{
    tavreltest::TempDir temp;
    juce::File root = temp.file();
    tavreltest::ScopedEnv home { "HOME", root.getChildFile("home").getFullPathName() };
    tavreltest::ScopedEnv xdg { "XDG_CONFIG_HOME", root.getChildFile("home/.config").getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", root.getChildFile("data").getFullPathName() };
    juce::File live = root.getChildFile("data/Libraries/Library"); // the "Tavrel Live" library

    Sandbox()
    {
        root.getChildFile("home/.config").createDirectory();
        live.createDirectory();
    }
    juce::File settings() const { return root.getChildFile("home/.config/TavrelDAW"); }
};

// A short sine written by sox (an independent writer) in the format the extension
// names; false when sox is missing or failed.
inline bool soxTone(const juce::File& file, double hz = 440.0, double seconds = 0.3)
{
    file.getParentDirectory().createDirectory();
    juce::ChildProcess sox;
    juce::StringArray args { "sox", "-n", "-r", "48000", "-c", "1", "-b", "16", file.getFullPathName(), "synth",
                             juce::String(seconds), "sine", juce::String(hz), "vol", "0.5" };
    if (file.hasFileExtension("ogg"))
        args.removeRange(6, 2); // Ogg Vorbis has no sample width
    return sox.start(args) && sox.waitForProcessToFinish(20000) && sox.getExitCode() == 0 && file.existsAsFile();
}

inline bool soxAvailable() { return juce::File("/usr/bin/sox").existsAsFile(); }

// An empty file (the scan reads names only).
inline juce::File touch(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.create();
    return file;
}

// Collects log lines (any thread) while it lives.
struct LogLines : juce::Logger
{
    juce::StringArray lines;
    juce::Array<juce::Thread::ThreadID> threads;
    std::mutex lock;
    juce::Logger* previous = juce::Logger::getCurrentLogger();
    LogLines() { juce::Logger::setCurrentLogger(this); }
    ~LogLines() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& m) override
    {
        std::lock_guard<std::mutex> l(lock);
        lines.add(m);
        threads.add(juce::Thread::getCurrentThreadId());
    }
    int count(const juce::String& text)
    {
        std::lock_guard<std::mutex> l(lock);
        int n = 0;
        for (auto& line : lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    juce::String first(const juce::String& text)
    {
        std::lock_guard<std::mutex> l(lock);
        for (auto& line : lines)
            if (line.contains(text))
                return line;
        return {};
    }
};
} // namespace librarytest
