/*
 * Hands back the keys that pending notes sound, and forgets notes one at a time or a whole channel
 * at once. Slots lie in one flat array ordered by channel, MIDI channel and key. keyTotals holds
 * the slots' counts summed over the MIDI channels, so whatever changes a slot's count must change
 * the total too; take relies on it to skip its search.
 */
#include "engine/voice/TranspositionMemory.h"
#include "engine/ChannelCount.h"

#include <algorithm>

namespace
{
using tavrel::engine::isValidChannel;
bool validMidiChannel(int m) noexcept { return m >= 1 && m <= 16; }
bool validKey(int k) noexcept { return k >= 0 && k <= 127; }
int clampKey(int k) noexcept { return std::clamp(k, 0, 127); }
} // namespace

// The trailing parentheses zero both arrays, so every slot starts empty.
TranspositionMemory::TranspositionMemory()
    : slots(new Slot[(size_t) (kChannels * kSlotsPerChannel)]()), keyTotals(new std::uint8_t[(size_t) (kChannels * 128)]())
{
}

// Needs a slot with count above 0, or the counters would wrap. Key 60 stored with offset 12 comes
// back as 72.
int TranspositionMemory::takeFrom(int c, Slot& s, int key) noexcept
{
    --keyTotal(c, key);
    const int offset = s.offsets[s.readIndex];
    s.readIndex = (std::uint8_t) ((s.readIndex + 1) % kDepth);
    if (--s.count == 0)
        s.readIndex = 0;
    return clampKey(key + offset);
}

int TranspositionMemory::take(int c, int m, int k) noexcept
{
    if (!isValidChannel(c) || !validMidiChannel(m) || !validKey(k))
        return clampKey(k);
    if (auto& s = *slot(c, m, k); s.count > 0)
        return takeFrom(c, s, k);
    if (keyTotal(c, k) == 0)
        return k;
    // A note off on another MIDI channel than its note on still finds it.
    for (int other = 1; other <= 16; ++other)
        if (auto& s = *slot(c, other, k); s.count > 0)
            return takeFrom(c, s, k);
    return k;
}

bool TranspositionMemory::pendingElsewhere(int c, int m, int k) const noexcept
{
    if (!isValidChannel(c) || !validKey(k))
        return false;
    // With 3 notes pending in all and 2 of them here, the answer is true. An invalid MIDI channel
    // owns none, so any pending note counts.
    const int own = validMidiChannel(m) ? pendingCount(c, m, k) : 0;
    return keyTotals[(size_t) (c * 128 + k)] > own;
}

void TranspositionMemory::markSoundingKeys(int c, int m, std::array<bool, 128>& keys) const noexcept
{
    if (!isValidChannel(c) || !validMidiChannel(m) || !inUse[(size_t) c])
        return;
    for (int k = 0; k < 128; ++k)
    {
        const auto& s = slots[(size_t) (c * kSlotsPerChannel + (m - 1) * 128 + k)];
        // Walks the ring without taking anything from it.
        for (int i = 0; i < s.count; ++i)
            keys[(size_t) clampKey(k + s.offsets[(size_t) ((s.readIndex + i) % kDepth)])] = true;
    }
}

void TranspositionMemory::clearChannel(int c) noexcept
{
    if (!isValidChannel(c) || !inUse[(size_t) c])
        return;
    // Taking notes does not lower this flag: a channel stays in use until it is cleared, even with
    // nothing pending.
    inUse[(size_t) c] = false;
    // Only the MIDI channels that took a note since the last clear hold
    // anything: a burst on one MIDI channel clears 128 slots, not 2,048.
    const auto used = usedMidiChannels[(size_t) c];
    usedMidiChannels[(size_t) c] = 0;
    for (int m = 0; m < 16; ++m)
        if ((used & (1u << m)) != 0)
        {
            auto* first = slots.get() + c * kSlotsPerChannel + m * 128;
            std::fill(first, first + 128, Slot {});
        }
    // Cleared together with the slots; a stale total would send take searching through empty ones.
    std::fill(keyTotals.get() + c * 128, keyTotals.get() + (c + 1) * 128, std::uint8_t { 0 });
}

bool TranspositionMemory::isInUse(int c) const noexcept { return isValidChannel(c) && inUse[(size_t) c]; }

int TranspositionMemory::pendingCount(int c, int m, int k) const noexcept
{
    if (!isValidChannel(c) || !validMidiChannel(m) || !validKey(k))
        return 0;
    return slots[(size_t) (c * kSlotsPerChannel + (m - 1) * 128 + k)].count;
}
