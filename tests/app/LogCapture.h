/*
 * Collects log messages under a lock and lets tests search them through copies, so other threads
 * can keep logging during a search.
 */
#pragma once

#include <juce_core/juce_core.h>

// Installs itself as the framework's logger for its lifetime and keeps the lines.
namespace tavreltest
{
class LogCapture : public juce::Logger
{
public:
    LogCapture() : previous(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    // Puts back the logger saved at construction, so nested captures must end in reverse order.
    ~LogCapture() override { juce::Logger::setCurrentLogger(previous); }

    void logMessage(const juce::String& message) override
    {
        const juce::ScopedLock sl(lock);
        lines.add(message);
    }
    juce::StringArray getLines() const
    {
        const juce::ScopedLock sl(lock);
        return lines;
    }
    // Counts matching lines, not occurrences: a line holding the fragment twice adds 1. Case
    // matters.
    int count(const juce::String& fragment) const
    {
        int n = 0;
        for (auto& l : getLines())
            if (l.contains(fragment))
                ++n;
        return n;
    }
    // Returns the oldest matching line, or an empty string if none matches.
    juce::String find(const juce::String& fragment) const
    {
        for (auto& l : getLines())
            if (l.contains(fragment))
                return l;
        return {};
    }
    void clear()
    {
        const juce::ScopedLock sl(lock);
        lines.clear();
    }

private:
    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};
} // namespace tavreltest
