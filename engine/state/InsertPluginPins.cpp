/*
 * Keeps plug-in instances alive while readers use them, by counting pins per entry with atomics
 * alone. An entry goes through reserve, publish and unpublish, then close once its count is 0, and
 * reopen makes it free again. A count of -1 shuts readers out between those last two steps.
 */
#include "engine/state/InsertPluginPins.h"

juce::AudioPluginInstance* InsertPluginPins::acquire(Slot& slot) noexcept
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        auto* entry = slot.published.load();
        if (entry == nullptr)
            return nullptr;
        int count = entry->references.load();
        bool pinned = false;
        for (int cas = 0; cas < 8 && !pinned; ++cas)
        {
            if (count == -1)
                return nullptr; // being freed
            // A failed exchange reloads count, so the next pass tests the fresh value for -1
            // before adding to it.
            pinned = entry->references.compare_exchange_weak(count, count + 1);
        }
        if (!pinned)
            return nullptr;
        // The pin counts only when the entry was still the published one after it
        // was taken: an entry that stopped being published may be freed any moment.
        if (slot.published.load() == entry)
            if (auto* instance = entry->instance.load())
                return instance;
        // The entry was replaced or emptied meanwhile, so the pin is undone before the next
        // attempt.
        entry->references.fetch_sub(1);
    }
    return nullptr;
}

void InsertPluginPins::release(Slot& slot, juce::AudioPluginInstance* instance) noexcept
{
    if (instance == nullptr)
        return;
    for (auto& entry : slot.acquisitions)
        if (entry.instance.load() == instance)
        {
            // fetch_sub returns the count before the change: 1 means the last pin was dropped, 0
            // means there was none.
            if (entry.references.fetch_sub(1) <= 0)
                entry.references.fetch_add(1); // was not pinned: put it back
            return;
        }
}

InsertPluginPins::Entry* InsertPluginPins::reserve(Slot& slot, juce::AudioPluginInstance* instance) noexcept
{
    // A count of 0 is required as well as the flag, since a late reader may briefly pin an entry
    // already given back.
    for (auto& entry : slot.acquisitions)
        if (!entry.inUse.load() && entry.references.load() == 0)
        {
            entry.inUse.store(true);
            entry.instance.store(instance);
            return &entry;
        }
    return nullptr;
}

void InsertPluginPins::unreserve(Entry* entry) noexcept
{
    if (entry == nullptr)
        return;
    entry->instance.store(nullptr);
    entry->inUse.store(false);
}

void InsertPluginPins::publish(Slot& slot, Entry* entry) noexcept
{
    slot.current.store(entry);
    slot.published.store(entry);
}

InsertPluginPins::Entry* InsertPluginPins::unpublish(Slot& slot) noexcept
{
    // Readers are cut off first; pins already taken stay counted in the returned entry.
    slot.published.store(nullptr);
    return slot.current.exchange(nullptr);
}

bool InsertPluginPins::close(Entry* entry) noexcept
{
    if (entry == nullptr)
        return true;
    int expected = 0;
    // Test and change are one atomic step, so no reader can pin in between. With a count of 2 the
    // exchange fails and the count stays 2.
    return entry->references.compare_exchange_strong(expected, -1);
}

void InsertPluginPins::reopen(Entry* entry) noexcept
{
    if (entry == nullptr)
        return;
    // Call only after close succeeded. The count is reset last, because until then -1 keeps both
    // readers and reserve away from the half-cleared entry.
    entry->instance.store(nullptr);
    entry->inUse.store(false);
    entry->references.store(0);
}

bool InsertPluginPins::anyPinned(const Slot& slot) noexcept
{
    for (const auto& entry : slot.acquisitions)
        if (entry.references.load() > 0)
            return true;
    return false;
}
