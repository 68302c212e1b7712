#pragma once

#include "midi/detail/FixedKey.h"

#include <cstdint>

// Which pedal-type controllers (64..69) are held, per source, channel and
// number. The input path keeps one for every controller 64..69 it receives;
// learn keeps a second one for the buttons it consumes.
// Thread: every call under the map lock; fixed storage, no allocation.
class PressedPedalTable
{
public:
    static constexpr std::size_t capacity = 512;

    // Returns whether the table is still exact (false once it overflowed).
    bool update(const tavrelmidi::KeyView& key, int value) noexcept;
    bool remove(const tavrelmidi::KeyView& key) noexcept;
    // When held: removed if value < 64, true. Not held: true only when the
    // table overflowed and the number is 64..69.
    bool releaseIfHeld(const tavrelmidi::KeyView& key, int value) noexcept;
    // Removes every entry of this source and channel (reset all controllers).
    void removeSourceChannel(const char* source, std::size_t length, int channel) noexcept;
    void clear() noexcept;

    bool isHeld(const tavrelmidi::KeyView& key) const noexcept { return table.contains(key); }
    std::size_t activeCount() const noexcept { return table.activeCount; }
    bool hasOverflowed() const noexcept { return overflow != 0; }
    // A copied table takes over the overflow of the table it tracks.
    void markOverflowed() noexcept { overflow = 1; }

private:
    tavrelmidi::KeyTable<capacity> table;
    std::uint8_t overflow = 0;
};
