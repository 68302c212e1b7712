#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <map>
#include <mutex>

// Identities of the processors a learn tag may name. A control tagged for
// learning keeps the number its processor was given here, never the
// processor's address: once a processor is gone its number finds nothing,
// even when a later processor is built at the same address (a raw pointer
// kept in a tag would then name the new one). Numbers are never reused.
// Threads: any; one mutex guards the table and is never held while calling out.
class LearnProcessorIds
{
public:
    static LearnProcessorIds& instance();

    // Gives the processor a fresh number (its old one, if any, is dropped).
    std::int64_t add(const juce::AudioProcessor* processor);
    // The processor is leaving: its number finds nothing from now on.
    void remove(const juce::AudioProcessor* processor);
    // The processor's current number, 0 when it has none.
    std::int64_t idOf(const juce::AudioProcessor* processor) const;
    // The processor with this number, null when none has it (any more).
    juce::AudioProcessor* find(std::int64_t id) const;

private:
    mutable std::mutex lock;
    std::int64_t next = 1;
    std::map<const juce::AudioProcessor*, std::int64_t> ids;
    std::map<std::int64_t, juce::AudioProcessor*> processors;
};
