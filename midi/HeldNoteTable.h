#pragma once

#include "midi/detail/FixedKey.h"
#include "midi/detail/NoteMask.h"

#include <cstdint>

// The notes whose note on a mapping swallowed, so that their note off is
// swallowed too: 256 fixed entries with a press count. While overflowed it
// tracks nothing (every mapped note plays, fail-open) until it is cleared.
// Thread: table work under the map lock; heldMask is read without a lock.
class HeldNoteTable
{
public:
    static constexpr std::size_t capacity = 256;

    enum Release : int
    {
        notHeld = 0,
        stillHeld = 1,
        released = 2
    };

    // One more press of the key; false when refused (invalid key, overflow,
    // saturated, or no free entry, which sets the overflow flag).
    bool press(const tavrelmidi::KeyView& key) noexcept;
    int release(const tavrelmidi::KeyView& key) noexcept;
    // Aftertouch of a held key is swallowed with it.
    bool isHeldUnsaturated(const tavrelmidi::KeyView& key) const noexcept;
    // All notes off / all sound off of one source and channel.
    void releaseSourceChannel(const char* source, std::size_t length, int channel) noexcept;
    // Empties the table and its overflow flag.
    void clear() noexcept;

    void updateHeldMask() noexcept;
    bool hasOverflowed() const noexcept { return overflow != 0; }
    std::size_t activeCount() const noexcept { return active; }

    tavrelmidi::NoteMask heldMask;

private:
    struct Entry
    {
        tavrelmidi::FixedKey key;
        std::uint16_t count = 0;
        std::uint8_t saturated = 0;
        std::uint8_t active = 0;
    };
    int find(const tavrelmidi::KeyView& key) const noexcept;
    void clearEntry(Entry& e) noexcept;

    Entry entries[capacity] {};
    std::size_t active = 0;
    std::uint8_t overflow = 0;
};
