#pragma once

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
// Unordered set of up to 128 keys with constant-time add, remove and lookup;
// used for every list of sounding keys or voices.
// Thread contract: owned by one audio-thread module; no locks, no allocation.
struct KeySet
{
    std::array<std::uint8_t, 128> list {};
    std::array<std::int16_t, 128> index;
    std::uint64_t count = 0;

    KeySet() noexcept { index.fill(-1); }

    void clear() noexcept
    {
        index.fill(-1);
        count = 0;
    }

    // False when the key is out of range or the set is full (the caller counts
    // a dropped event); true when the key is (now) in the set.
    bool add(int key) noexcept
    {
        if (key < 0 || key > 127)
            return false;
        if (index[(std::size_t) key] >= 0)
            return true;
        if (count >= 128)
            return false;
        list[count] = (std::uint8_t) key;
        index[(std::size_t) key] = (std::int16_t) count;
        ++count;
        return true;
    }

    // The last entry moves into position p, so order is not arrival order.
    void removeAt(std::uint64_t p) noexcept
    {
        if (p >= count)
            return;
        const std::uint8_t removed = list[p];
        const std::uint8_t last = list[count - 1];
        list[p] = last;
        index[last] = (std::int16_t) p;
        index[removed] = -1;
        --count;
    }

    void remove(int key) noexcept
    {
        if (contains(key))
            removeAt((std::uint64_t) index[(std::size_t) key]);
    }

    bool contains(int key) const noexcept { return key >= 0 && key < 128 && index[(std::size_t) key] >= 0; }
};
} // namespace tavreldaw::organ
