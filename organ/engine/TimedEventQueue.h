#pragma once

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
// Fixed-capacity queue of events stamped with a sample offset into the coming
// block (`Event::offset`), kept in offset order with equal offsets in arrival
// order. A block dispatches a prefix of it and then `consume`s that prefix;
// what is left moves one block earlier.
// Thread contract: owned by one engine; used on its audio thread (and cleared
// by its reset). No locks, no allocation.
template <typename Event, std::uint64_t Capacity>
class TimedEventQueue
{
public:
    static constexpr std::uint64_t capacity = Capacity;

    // False (nothing stored) when full.
    bool insert(const Event& e) noexcept
    {
        return insert(e, [](const Event&, const Event&) { return false; });
    }

    // As insert, but a queued event of the same offset for which
    // staysBehind(queued, e) holds is kept after e as well.
    template <typename StaysBehind>
    bool insert(const Event& e, StaysBehind staysBehind) noexcept
    {
        if (count >= Capacity)
            return false;
        std::uint64_t i = count;
        while (i > 0)
        {
            const Event& prev = events[i - 1];
            if (!(prev.offset > e.offset || (prev.offset == e.offset && staysBehind(prev, e))))
                break;
            events[i] = prev;
            --i;
        }
        events[i] = e;
        ++count;
        return true;
    }

    // Drops the first `handled` events and lowers the offsets of the rest by
    // the block length n (never below 0).
    void consume(std::uint64_t handled, std::uint64_t n) noexcept
    {
        std::uint64_t kept = 0;
        for (std::uint64_t i = handled; i < count; ++i)
        {
            Event e = events[i];
            e.offset = e.offset > n ? (decltype(e.offset)) (e.offset - n) : 0;
            events[kept++] = e;
        }
        count = kept;
    }

    // Moves every offset to what `lower` gives it, which must not rise
    // and must keep their order (a floor to a grid does).
    template <typename Lower>
    void lowerOffsets(Lower lower) noexcept
    {
        for (std::uint64_t i = 0; i < count; ++i)
            events[i].offset = lower(events[i].offset);
    }

    void clear() noexcept { count = 0; }
    std::uint64_t size() const noexcept { return count; }
    bool full() const noexcept { return count >= Capacity; }
    const Event& operator[](std::uint64_t i) const noexcept { return events[i]; }

private:
    std::array<Event, Capacity> events {};
    std::uint64_t count = 0;
};
} // namespace tavreldaw::organ
