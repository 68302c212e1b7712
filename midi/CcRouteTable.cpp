/*
 * Matches an incoming control to one of the fixed slots, leaves its value in that slot's mailbox
 * and hands the mailboxes back in the order they were last written. Searches read the key fields
 * without the spin lock and rely on the route id to notice a rewrite, so a store checks that id
 * and the table generation again once it holds the lock. Two counters give the order:
 * storeSequence ranks the stores of one slot, publishCounter ranks waiting values across slots.
 */
#include "midi/CcRouteTable.h"
#include "midi/MidiRouteKey.h"

#include <cstring>

namespace
{
// Byte b of a word goes to bits 8 * b, and bytes past the end count as zero. For "ab", word 0 is
// 0x6261 and word 1 is 0.
std::uint64_t wordOf(const char* bytes, std::size_t length, std::size_t w) noexcept
{
    std::uint64_t v = 0;
    const std::size_t start = w * 8;
    for (std::size_t b = 0; b < 8 && start + b < length; ++b)
        v |= (std::uint64_t) (unsigned char) bytes[start + b] << (8 * b);
    return v;
}
} // namespace

CcRouteTable::CcRouteTable() = default;

int CcRouteTable::findSlot(const char* source, std::size_t length, std::uint64_t h, int channel, int number,
                           bool isNote, std::uint64_t& routeIdOut) const noexcept
{
    for (int i = 0; i < slotCount; ++i)
    {
        const auto& s = slots[(size_t) i];
        const auto id = s.routeId.load(std::memory_order_acquire);
        // Id 0 marks a slot without a route. The hash and the numbers reject nearly every other
        // slot before any text is compared.
        if (id == 0 || s.hash.load(std::memory_order_relaxed) != h
            || s.length.load(std::memory_order_relaxed) != length
            || s.channel.load(std::memory_order_relaxed) != (std::uint64_t) channel
            || s.number.load(std::memory_order_relaxed) != (std::uint64_t) number
            || s.isNote.load(std::memory_order_relaxed) != (isNote ? 1u : 0u))
            continue;
        bool same = true;
        const std::size_t wordsUsed = (length + 7) / 8;
        for (std::size_t w = 0; w < wordsUsed && same; ++w)
            same = s.words[w].load(std::memory_order_relaxed) == wordOf(source, length, w);
        // placeRoute zeroes the id before it touches the key and sets a new one afterwards, so an
        // id that differs here rejects the match.
        if (same && s.routeId.load(std::memory_order_acquire) == id)
        {
            routeIdOut = id;
            return i;
        }
    }
    return -1;
}

bool CcRouteTable::hasRoute(const char* source, std::size_t length, int channel, int number,
                            bool isNote) const noexcept
{
    if (source == nullptr || length == 0 || length > maxSourceBytes || channel < 1 || channel > 16 || number < 0
        || number > 127)
        return false;
    std::uint64_t id = 0;
    return findSlot(source, length, fnv1a64(source, length), channel, number, isNote, id) >= 0;
}

int CcRouteTable::storeValue(const char* source, std::size_t length, int channel, int number, bool isNote,
                             int value, std::uint64_t generation) noexcept
{
    if (source == nullptr || length == 0 || length > maxSourceBytes || channel < 1 || channel > 16 || number < 0
        || number > 127)
        return noRoute;
    if (tableGeneration.load(std::memory_order_acquire) != generation)
        return otherGeneration;

    std::uint64_t routeId = 0;
    const int index = findSlot(source, length, fnv1a64(source, length), channel, number, isNote, routeId);
    if (index < 0)
        return noRoute;
    auto& s = slots[(size_t) index];

    // The number is drawn before the lock is tried, so isStale can see that a newer store is under
    // way before its value reaches the mailbox.
    const auto seq = s.storeSequence.fetch_add(1, std::memory_order_acq_rel) + 1;
    bool locked = false;
    // The tries are bounded so that the MIDI thread gives up on a contended slot instead of
    // waiting for it.
    for (int attempt = 0; attempt < 128 && ! locked; ++attempt)
        locked = tryLock(s);
    if (! locked)
    {
        stats.droppedStores.fetch_add(1, std::memory_order_relaxed);
        return dropped;
    }
    // A rebuild may have started or reused the slot between the search and the lock; the value
    // would then reach the wrong target.
    if (s.routeId.load(std::memory_order_acquire) != routeId
        || tableGeneration.load(std::memory_order_acquire) != generation)
    {
        unlock(s);
        return otherGeneration;
    }
    // Another store drew a higher number while this one was getting the lock. If store 5 gets in
    // after 6 was drawn, 5 withdraws so that it can't overwrite the newer value.
    if (s.storeSequence.load(std::memory_order_acquire) > seq)
    {
        unlock(s);
        stats.droppedStores.fetch_add(1, std::memory_order_relaxed);
        return dropped;
    }
    const auto p = publishCounter.fetch_add(1, std::memory_order_acq_rel);
    std::uint32_t presses = 1;
    // An undrained value of the same route is replaced, but its press count carries on: three
    // stores before a drain leave the last value with presses = 3. A leftover of another route or
    // generation is replaced with a count of 1.
    if (s.pending && s.pendingRouteId == routeId && s.pendingGeneration == generation)
    {
        stats.coalesced.fetch_add(1, std::memory_order_relaxed);
        presses = s.coalescedPresses + 1;
    }
    s.pendingIndex = (std::uint16_t) index;
    s.pendingValue = (std::uint8_t) (value < 0 ? 0 : (value > 127 ? 127 : value));
    s.pendingRouteId = routeId;
    s.pendingGeneration = generation;
    // Replacing a waiting value also gives it a new place at the end of the drain order.
    s.publishSequence = p + 1;
    s.pendingStoreSequence = seq;
    s.coalescedPresses = presses;
    s.pending = true;
    unlock(s);
    return stored;
}

// The id goes to 0 first and is set last, with release order, so a search that reads the new id
// also sees the complete key. The slot must be 0..127 and the length at most maxSourceBytes;
// neither is checked here.
std::uint64_t CcRouteTable::placeRoute(int slot, const char* source, std::size_t length, int channel, int number,
                                       bool isNote) noexcept
{
    auto& s = slots[(size_t) slot];
    s.routeId.store(0, std::memory_order_release);
    s.hash.store(fnv1a64(source, length), std::memory_order_relaxed);
    s.length.store(length, std::memory_order_relaxed);
    for (std::size_t w = 0; w < s.words.size(); ++w)
        s.words[w].store(wordOf(source, length, w), std::memory_order_relaxed);
    s.channel.store((std::uint64_t) channel, std::memory_order_relaxed);
    s.number.store((std::uint64_t) number, std::memory_order_relaxed);
    s.isNote.store(isNote ? 1u : 0u, std::memory_order_relaxed);
    // Slot 3 on its second placement gets (2 << 8) | 4 = 516. slot + 1 is at most 128, so it fits
    // the low eight bits and keeps the id from being 0.
    auto id = s.rebuildCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    if (id == 0)
        id = s.rebuildCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    // Unique per slot and rebuild: the slot index sits in the low bits.
    const auto routeId = (id << 8) | (std::uint64_t) (slot + 1);
    s.routeId.store(routeId, std::memory_order_release);
    return routeId;
}

// Only the id is reset. A value still waiting in the mailbox is handed out later with its old
// route id and generation.
void CcRouteTable::clearSlot(int slot) noexcept
{
    slots[(size_t) slot].routeId.store(0, std::memory_order_release);
}

std::uint64_t CcRouteTable::routeIdOf(int slot) const noexcept
{
    return slot >= 0 && slot < slotCount ? slots[(size_t) slot].routeId.load(std::memory_order_acquire) : 0;
}

int CcRouteTable::takeOldest(Pending& out) noexcept
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        int best = -1;
        std::uint64_t bestPublish = 0;
        for (int i = 0; i < slotCount; ++i)
        {
            auto& s = slots[(size_t) i];
            // Skipping a locked slot could hand out a newer value ahead of an older one waiting
            // there, so the pass ends instead.
            if (! tryLock(s))
                return busy;
            if (s.pending && (best < 0 || s.publishSequence < bestPublish))
            {
                best = i;
                bestPublish = s.publishSequence;
            }
            unlock(s);
        }
        if (best < 0)
            return nothingPending;

        auto& s = slots[(size_t) best];
        if (! tryLock(s))
            return busy;
        // The slot was unlocked after the scan, so a store may have replaced the value. If slots 2
        // and 5 held publish numbers 10 and 11 and slot 2 now has 12, the next scan picks slot 5.
        if (! s.pending || s.publishSequence != bestPublish)
        {
            unlock(s);
            continue;
        }
        out.slot = s.pendingIndex;
        out.value = s.pendingValue;
        out.routeId = s.pendingRouteId;
        out.generation = s.pendingGeneration;
        out.publishSequence = s.publishSequence;
        out.storeSequence = s.pendingStoreSequence;
        out.presses = s.coalescedPresses;
        s.pending = false;
        unlock(s);
        return taken;
    }
    return busy;
}

bool CcRouteTable::isStale(const Pending& p) const noexcept
{
    if (p.slot < 0 || p.slot >= slotCount)
        return true;
    // An equal number means the taken value is still the slot's latest store.
    return p.storeSequence < slots[(size_t) p.slot].storeSequence.load(std::memory_order_acquire);
}

bool CcRouteTable::anyPendingOrBusy() noexcept
{
    for (auto& s : slots)
    {
        // A held lock may mean a store in progress, so it counts as pending.
        if (! tryLock(s))
            return true;
        const bool pending = s.pending;
        unlock(s);
        if (pending)
            return true;
    }
    return false;
}
