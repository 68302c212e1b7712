#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Fixed-size route keys for the tables the MIDI thread touches: the source id
// and device name are copied into byte arrays, so filling an entry never
// allocates. Equality: exact source bytes, channel, number, isNote.
namespace tavrelmidi
{
constexpr std::size_t maxSourceBytes = 192;
constexpr std::size_t maxNameBytes = 128;

// A borrowed key (pointers stay owned by the caller).
struct KeyView
{
    const char* source = nullptr;
    std::size_t sourceLength = 0;
    int channel = 0;
    int number = -1;
    bool isNote = false;
    const char* name = nullptr;
    std::size_t nameLength = 0;

    // Source 1..192 bytes, channel 1..16, number 0..127.
    bool isValid() const noexcept
    {
        return source != nullptr && sourceLength > 0 && sourceLength <= maxSourceBytes && channel >= 1
               && channel <= 16 && number >= 0 && number <= 127;
    }
};

struct FixedKey
{
    std::array<char, maxSourceBytes> source {};
    std::array<char, maxNameBytes> name {};
    std::uint16_t sourceLength = 0;
    std::uint16_t nameLength = 0;
    int channel = 0;
    int number = -1;
    bool isNote = false;

    bool same(const KeyView& k) const noexcept
    {
        return channel == k.channel && number == k.number && isNote == k.isNote && sourceLength == k.sourceLength
               && std::memcmp(source.data(), k.source, sourceLength) == 0;
    }
    bool sameSourceAndChannel(const char* s, std::size_t len, int ch) const noexcept
    {
        return channel == ch && sourceLength == len && std::memcmp(source.data(), s, len) == 0;
    }
    // Caller checked k.isValid().
    void assign(const KeyView& k) noexcept
    {
        source.fill(0);
        name.fill(0);
        sourceLength = (std::uint16_t) k.sourceLength;
        std::memcpy(source.data(), k.source, k.sourceLength);
        const std::size_t n = k.name == nullptr ? 0 : (k.nameLength > maxNameBytes ? maxNameBytes : k.nameLength);
        nameLength = (std::uint16_t) n;
        if (n > 0)
            std::memcpy(name.data(), k.name, n);
        channel = k.channel;
        number = k.number;
        isNote = k.isNote;
    }
    void clear() noexcept
    {
        sourceLength = 0;
        nameLength = 0;
        channel = 0;
        number = -1;
        isNote = false;
    }
    KeyView view() const noexcept
    {
        return { source.data(), sourceLength, channel, number, isNote, name.data(), nameLength };
    }
};

struct KeyEntry
{
    FixedKey key;
    bool active = false;
};

// A fixed table of keys with find-or-insert and remove. Not thread-safe:
// callers hold the map lock.
template <std::size_t N>
struct KeyTable
{
    std::array<KeyEntry, N> entries {};
    std::size_t activeCount = 0;

    int find(const KeyView& k) const noexcept
    {
        if (activeCount == 0)
            return -1;
        for (std::size_t i = 0; i < N; ++i)
            if (entries[i].active && entries[i].key.same(k))
                return (int) i;
        return -1;
    }
    bool contains(const KeyView& k) const noexcept { return find(k) >= 0; }

    // False for an invalid key or a full table; true when present or inserted.
    bool insert(const KeyView& k) noexcept
    {
        if (! k.isValid())
            return false;
        if (find(k) >= 0)
            return true;
        for (auto& e : entries)
            if (! e.active)
            {
                e.key.assign(k);
                e.active = true;
                ++activeCount;
                return true;
            }
        return false;
    }
    bool remove(const KeyView& k) noexcept
    {
        const int i = find(k);
        if (i < 0)
            return false;
        clearEntry((std::size_t) i);
        return true;
    }
    void clear() noexcept
    {
        for (auto& e : entries)
        {
            e.key.clear();
            e.active = false;
        }
        activeCount = 0;
    }

    // Resets one entry to empty and counts it out.
    void clearEntry(std::size_t index) noexcept
    {
        auto& e = entries[index];
        if (e.active && activeCount > 0)
            --activeCount;
        e.key.clear();
        e.active = false;
    }
};
} // namespace tavrelmidi
