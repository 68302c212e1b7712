/*
 * Counts cores by filling a map from capacity to the set of distinct cores that report it, then
 * taking the size of the entry with the highest capacity. CPU folders whose number or capacity is
 * not plain digits are left out. The version without arguments runs the same count on the kernel's
 * own folder.
 */
#include "platform/CpuTopology.h"

#include "platform/OutsideText.h"

#include <map>
#include <set>

namespace tavrel::platform
{
namespace
{
juce::String readSmallText(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};
    return tavrel::text::readTextFile(file, 4096).value_or(juce::String()).trim();
}

// The CPUs that share the core of this one, as the kernel lists them; a CPU
// without topology information stands for a core of its own.
juce::String coreOf(const juce::File& cpu)
{
    const auto topology = cpu.getChildFile("topology");
    for (const auto* name : { "core_cpus_list", "thread_siblings_list" })
        if (const auto list = readSmallText(topology.getChildFile(name)); list.isNotEmpty())
            return list;
    return cpu.getFileName();
}
} // namespace

int countFastCores(const juce::File& cpuRoot)
{
    std::map<long long, std::set<juce::String>> coresByCapacity;
    for (const auto& entry : juce::RangedDirectoryIterator(cpuRoot, false, "cpu*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();
        // Takes cpu0 and cpu12 but not cpufreq or cpuidle, which match the pattern too.
        if (name.length() <= 3 || !name.substring(3).containsOnly("0123456789"))
            continue;
        const auto text = readSmallText(entry.getFile().getChildFile("cpu_capacity"));
        if (text.isEmpty() || !text.containsOnly("0123456789"))
            continue;
        // Sibling threads report the same list, so the set keeps one entry for them.
        coresByCapacity[text.getLargeIntValue()].insert(coreOf(entry.getFile()));
    }
    if (coresByCapacity.empty())
        return 0;
    // The map is sorted by capacity, so its last entry is the fastest class: sibling pairs 0-1 and
    // 2-3 at 1024 beside four CPUs at 512 give 2.
    return (int) coresByCapacity.rbegin()->second.size();
}

int countFastCores()
{
    return countFastCores(juce::File("/sys/devices/system/cpu"));
}
} // namespace tavrel::platform
