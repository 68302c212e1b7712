/*
 * Swaps itself in as JUCE's current logger for its lifetime and stores each message under a lock
 * that the query methods also take; messages are not passed on to the previous logger.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace maintest
{
// Collects every logged line while alive (message thread tests).
class LogCapture : public juce::Logger
{
public:
    LogCapture() { previous = juce::Logger::getCurrentLogger(); juce::Logger::setCurrentLogger(this); }
    // Nested captures must end in reverse order, or this would reinstall a logger that is already
    // gone.
    ~LogCapture() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& message) override
    {
        const juce::ScopedLock sl(lock);
        lines.add(message);
    }
    // Matches a whole line exactly, case included; containsPrefix suits lines with a variable
    // ending.
    bool contains(const juce::String& line) const
    {
        const juce::ScopedLock sl(lock);
        return lines.contains(line);
    }
    bool containsPrefix(const juce::String& prefix) const
    {
        const juce::ScopedLock sl(lock);
        for (const auto& l : lines)
            if (l.startsWith(prefix))
                return true;
        return false;
    }
    juce::String all() const
    {
        const juce::ScopedLock sl(lock);
        return lines.joinIntoString("\n");
    }
    juce::StringArray lines;

private:
    juce::Logger* previous = nullptr;
    juce::CriticalSection lock;
};
} // namespace maintest
