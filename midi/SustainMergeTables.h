#pragma once

#include "midi/detail/FixedKey.h"

#include <cstdint>
#include <initializer_list>

// Merges the sustain pedals of every source into one: down while any pedal is
// down, up when the last one comes up. Three key tables (down, up, seen since
// the last reset) of 256 entries and one overflow flag; while overflowed the
// merged sustain counts as held.
// Thread: every call under the map lock; fixed storage, no allocation.
class SustainMergeTables
{
public:
    static constexpr std::size_t capacity = 256;

    struct Result
    {
        bool changed = false;
        bool heldNow = false;
    };

    // One sustain report of a source and channel (clamped to 1..16).
    Result update(const char* source, std::size_t length, int channel, bool down) noexcept;
    // Reset all controllers: forget this source and channel in all three tables.
    void forget(const char* source, std::size_t length, int channel) noexcept;
    void clear() noexcept;

    // Held without pedal inversion: overflow or a pedal down.
    bool isHeld() const noexcept { return overflow != 0 || down.activeCount > 0; }
    // Held under pedal inversion: some released pedal has been seen going down.
    bool isHeldInverted() const noexcept;
    bool hasOverflowed() const noexcept { return overflow != 0; }
    std::size_t downCount() const noexcept { return down.activeCount; }
    // True when this source and channel's pedal is down.
    bool isDown(const char* source, std::size_t length, int channel) const noexcept
    {
        const auto key = keyFor(source, length, channel);
        return key.isValid() && down.contains(key);
    }
    // The sources whose pedal is down (a map mutation snapshots them).
    const tavrelmidi::KeyTable<capacity>& downTable() const noexcept { return down; }

    // Forgets, in all three tables, every entry whose source the predicate
    // keep(sourceBytes, length) does not keep; with noneKept (no source left at
    // all) the overflow flag goes too. True when nothing is held any more.
    template <typename Keep>
    bool dropSourcesNotKept(Keep&& keep, bool noneKept) noexcept
    {
        for (auto* table : { &down, &up, &seen })
            for (std::size_t i = 0; i < capacity; ++i)
            {
                const auto& e = table->entries[i];
                if (e.active && ! keep(e.key.source.data(), (std::size_t) e.key.sourceLength))
                    table->clearEntry(i);
            }
        if (noneKept)
            overflow = 0;
        return ! isHeld();
    }

private:
    static tavrelmidi::KeyView keyFor(const char* source, std::size_t length, int channel) noexcept;

    tavrelmidi::KeyTable<capacity> down, up, seen;
    std::uint8_t overflow = 0;
};
