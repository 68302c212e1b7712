#include "platform/CpuTopology.h"

#include "platform/OutsideText.h"

#include <map>

namespace tavrel::platform
{
int countCpuList(const juce::String& list)
{
    int total = 0;
    for (auto part : juce::StringArray::fromTokens(list.trim(), ",", ""))
    {
        part = part.trim();
        if (part.isEmpty())
            continue;
        const auto dash = part.indexOfChar('-');
        const auto first = dash < 0 ? part : part.substring(0, dash);
        const auto last = dash < 0 ? part : part.substring(dash + 1);
        if (!first.containsOnly("0123456789") || !last.containsOnly("0123456789") || first.isEmpty() || last.isEmpty())
            return 0;
        const int a = first.getIntValue(), b = last.getIntValue();
        if (b < a)
            return 0;
        total += b - a + 1;
    }
    return total;
}

int countFastCores(const juce::File& cpuRoot)
{
    std::map<long, int> byCapacity;
    for (const auto& entry : juce::RangedDirectoryIterator(cpuRoot, false, "cpu*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();
        if (!name.substring(3).containsOnly("0123456789") || name.length() <= 3)
            continue;
        const auto capFile = entry.getFile().getChildFile("cpu_capacity");
        if (!capFile.existsAsFile())
            continue;
        const auto text = tavrel::text::readTextFile(capFile, 4096).value_or(juce::String()).trim();
        if (text.isEmpty() || !text.containsOnly("0123456789"))
            continue;
        ++byCapacity[text.getLargeIntValue()];
    }
    if (!byCapacity.empty())
        return byCapacity.rbegin()->second;

    const auto online = cpuRoot.getChildFile("online");
    if (online.existsAsFile())
        if (const int n = countCpuList(tavrel::text::readTextFile(online, 4096).value_or(juce::String())); n > 0)
            return n;
    return juce::jmax(1, juce::SystemStats::getNumCpus());
}

int countFastCores()
{
    return countFastCores(juce::File("/sys/devices/system/cpu"));
}
} // namespace tavrel::platform
