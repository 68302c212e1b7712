#pragma once

#include <juce_core/juce_core.h>

#include <fstream>
#include <string>

namespace tavreltest
{
// Times the first thread of this process named `name` (as /proc shows it, at
// most 15 characters) went to sleep of its own accord: each sleep ends in a
// wake-up. -1 when no thread has that name.
inline long long sleepsOfThreadNamed(const juce::String& name)
{
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
    {
        if (task.getChildFile("comm").loadFileAsString().trim() != name)
            continue;
        std::ifstream status(task.getChildFile("status").getFullPathName().toStdString());
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                return std::stoll(line.substr(24));
    }
    return -1;
}
} // namespace tavreltest
