/*
 * Maps a slot and insert pair to its live processor and identifying id, and records which
 * processors learn listens to. Binding a slot reads its inserts from the source and fills two
 * parallel tables: bindings, used under the map lock, and listeners, read through atomics alone.
 * Id lookups for inserts answer from the bindings and refuse a record of an older generation, so a
 * slot has to be bound before its inserts have ids there. Parameter touches are matched through
 * the listeners.
 */
#include "midi/LearnTargetResolver.h"
#include "midi/MidiMapState.h"

LearnTargetResolver::LearnTargetResolver(MidiMapState& s, LearnTargetSource& src) : state(s), source(src) {}

juce::AudioProcessor* LearnTargetResolver::resolveLearnTarget(int slot, int insert, juce::String& idOut)
{
    idOut = {};
    if (insert < 0)
    {
        switch (slot)
        {
            case -1:
                if (auto* p = source.masterProcessor())
                {
                    idOut = "internal:v1:master";
                    return p;
                }
                return nullptr;
            case -3:
                if (auto* p = source.padProcessor())
                {
                    idOut = "internal:v1:pad-continuous";
                    return p;
                }
                return nullptr;
            case -4:
                if (auto* p = source.padSynthProcessor())
                {
                    idOut = "internal:v1:pad-synth";
                    return p;
                }
                return nullptr;
            default: break;
        }
        if (slot < 0 || slot >= slotCount)
            return nullptr;
        const juce::ScopedLock sl(state.mapDataLock);
        auto* p = source.slotProcessor(slot);
        const auto id = source.slotNodeId(slot);
        // The pointer is read again after the id, so a processor swapped between the reads comes
        // back with an empty id instead of its successor's.
        if (p != nullptr && source.slotProcessor(slot) == p)
            idOut = id;
        return p;
    }
    if (slot < 0 || slot >= slotCount || insert >= insertCount)
        return nullptr;
    return source.engineInsert(slot, insert, idOut);
}

// A given slot or insert processor must still be the bound one; with none given, the id of
// whatever is bound is returned. The three fixed ids are returned without comparing the processor.
juce::String LearnTargetResolver::getLearnTargetProcessorId(int slot, int insert, juce::AudioProcessor* processor)
{
    if (insert < 0)
    {
        if (slot == -1)
            return "internal:v1:master";
        if (slot == -3)
            return "internal:v1:pad-continuous";
        if (slot == -4)
            return "internal:v1:pad-synth";
        if (slot < 0 || slot >= slotCount)
            return {};
        const juce::ScopedLock sl(state.mapDataLock);
        if (processor != nullptr && source.slotProcessor(slot) != processor)
            return {};
        return source.slotNodeId(slot);
    }
    if (slot < 0 || slot >= slotCount || insert >= insertCount)
        return {};
    const juce::ScopedLock sl(state.mapDataLock);
    const auto& b = bindings[(size_t) index(slot, insert)];
    // A binding made at generation 7 stops answering as soon as the counter reads 8, until the
    // slot is bound again.
    if (b.generation != state.engineBindingGeneration.load() || b.processor == nullptr)
        return {};
    if (processor != nullptr && processor != b.processor)
        return {};
    return b.id;
}

void LearnTargetResolver::bindChannelEngineForLearn(int slot)
{
    if (slot < 0 || slot >= slotCount)
        return;
    for (int insert = 0; insert < insertCount; ++insert)
    {
        const auto before = state.engineBindingGeneration.load();
        juce::String id;
        auto* p = source.engineInsert(slot, insert, id);
        const auto after = state.engineBindingGeneration.load();
        if (before != after)
        {
            p = nullptr; // an insert changed during the read: treat it as absent
            id = {};
        }
        {
            const juce::ScopedLock sl(state.mapDataLock);
            auto& b = bindings[(size_t) index(slot, insert)];
            b.processor = p;
            b.id = id;
            b.generation = after;
        }
        auto& l = listeners[(size_t) index(slot, insert)];
        // The entry is emptied, then gets its generation, then its pointer. Storing the pointer
        // before the generation would let a lock-free reader pair the new plug-in with the old
        // generation.
        auto* old = l.processor.exchange(nullptr);
        l.generation.store(after);
        if (p != nullptr)
        {
            l.processor.store(p);
            // A plug-in that is bound again keeps its subscription: it is neither added here nor
            // dropped below.
            if (old != p)
                source.listenTo(p);
        }
        if (old != nullptr && old != p)
            source.stopListeningTo(old);
    }
}

void LearnTargetResolver::unbindLearnParameter(juce::AudioProcessor* slotProcessor, int insert,
                                               juce::AudioProcessor* listened)
{
    if (listened == nullptr || insert < 0 || insert >= insertCount)
        return;
    bool cleared = false;
    // The exchange succeeds only while the entry still points at the listened processor, so an
    // entry already rebound to another plug-in stays as it is and a second visit to the same slot
    // does nothing.
    const auto clearSlot = [&](int slot) {
        auto& l = listeners[(size_t) index(slot, insert)];
        auto* expected = listened;
        if (l.processor.compare_exchange_strong(expected, nullptr))
        {
            cleared = true;
            const juce::ScopedLock sl(state.mapDataLock);
            bindings[(size_t) index(slot, insert)] = Binding {};
        }
    };
    for (int slot = 0; slot < slotCount; ++slot)
        if (slotProcessor != nullptr && source.slotProcessor(slot) == slotProcessor)
            clearSlot(slot);
    for (int slot = 0; slot < slotCount; ++slot)
        clearSlot(slot);
    if (cleared)
        source.stopListeningTo(listened);
}

bool LearnTargetResolver::findLearnProcessor(juce::AudioProcessor* p, std::uint64_t* generationOut)
{
    if (p == nullptr)
        return false;
    if (generationOut != nullptr)
        *generationOut = 0;
    if (p == source.masterProcessor() || p == source.padProcessor() || p == source.padSynthProcessor())
        return true;
    for (int slot = 0; slot < slotCount; ++slot)
        if (source.slotProcessor(slot) == p)
            return true;
    for (auto& l : listeners)
    {
        if (l.processor.load() != p)
            continue;
        // The generation counts only if the pointer is the same before and after reading it;
        // otherwise the entry was changing and the search goes on.
        const auto g = l.generation.load();
        if (l.processor.load() == p) // read twice for a stable pointer
        {
            if (generationOut != nullptr)
                *generationOut = g;
            return true;
        }
    }
    return false;
}

juce::AudioProcessor* LearnTargetResolver::acquireTarget(int slot, int insert, juce::String& idOut)
{
    if (insert < 0)
        return resolveLearnTarget(slot, insert, idOut);
    idOut = {};
    if (slot < 0 || slot >= slotCount || insert >= insertCount)
        return nullptr;
    // The pin is kept even when the id comes back empty, for example with a stale binding, so a
    // non-null insert has to be released whatever the id says.
    auto* p = source.acquireEngineInsert(slot, insert);
    if (p != nullptr)
        idOut = getLearnTargetProcessorId(slot, insert, p);
    return p;
}

void LearnTargetResolver::releaseTarget(int slot, int insert, juce::AudioProcessor* processor)
{
    // Processors got with a negative insert were never pinned, so they are skipped.
    if (insert >= 0 && processor != nullptr)
        source.releaseEngineInsert(slot, insert, processor);
}
