/*
 * Keeps two maps that mirror each other, processor to number and number to processor, so add and
 * remove change both under the lock. Numbers start at 1, which leaves 0 free to mean no number.
 */
#include "midi/LearnProcessorIds.h"

LearnProcessorIds& LearnProcessorIds::instance()
{
    static LearnProcessorIds table;
    return table;
}

std::int64_t LearnProcessorIds::add(const juce::AudioProcessor* processor)
{
    if (processor == nullptr)
        return 0;
    std::lock_guard<std::mutex> guard(lock);
    // Adding a processor again retires its old number: with 1 replaced by 2, find(1) gives null.
    if (auto old = ids.find(processor); old != ids.end())
        processors.erase(old->second);
    const auto id = next++;
    ids[processor] = id;
    processors[id] = const_cast<juce::AudioProcessor*>(processor);
    return id;
}

void LearnProcessorIds::remove(const juce::AudioProcessor* processor)
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto it = ids.find(processor); it != ids.end())
    {
        processors.erase(it->second);
        ids.erase(it);
    }
}

std::int64_t LearnProcessorIds::idOf(const juce::AudioProcessor* processor) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = ids.find(processor);
    return it != ids.end() ? it->second : 0;
}

juce::AudioProcessor* LearnProcessorIds::find(std::int64_t id) const
{
    // The lock covers the lookup only; the table does not own the processor or keep it alive for
    // the caller.
    std::lock_guard<std::mutex> guard(lock);
    const auto it = processors.find(id);
    return it != processors.end() ? it->second : nullptr;
}
