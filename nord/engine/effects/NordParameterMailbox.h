#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Hands whole parameter sets from one writer thread to one reader thread,
// wait-free on both sides, so the reader never sees a set that is half written
// and never has the set it is reading overwritten, however fast the writer
// publishes (a knob drag) and however often the reader looks (a controller
// stream re-applying morphs between blocks).
//
// Three slots: the writer owns one, the reader owns one, and the third is the
// latest published set. Publishing swaps the writer's slot with the latest one
// (marking it fresh); taking swaps the reader's slot with the latest one when
// it is fresh. No slot is ever touched by both threads at once, unlike a ring
// where a slow reader can be lapped.
//
// Thread contract: publish/writeSlot from one writer thread (the message thread
// under the engine's lock); take/current from one reader thread (the audio
// thread). T must be copyable without allocation.
template <typename T>
class NordParameterMailbox
{
public:
    // Writer: the slot to fill before publish().
    T& writeSlot() noexcept { return slots[back]; }

    // Writer: make the filled write slot the latest set (a release exchange,
    // so its contents are visible before it can be taken).
    void publish() noexcept
    {
        back = latest.exchange(back | kFresh, std::memory_order_acq_rel) & kIndexMask;
        ++publishCount;
    }

    void publish(const T& value) noexcept
    {
        slots[back] = value;
        publish();
    }

    // Writer: how many sets have been published.
    std::uint32_t getPublishCount() const noexcept { return publishCount; }

    // Reader: move to the latest published set when a newer one is there;
    // true when it did.
    bool take() noexcept
    {
        if ((latest.load(std::memory_order_relaxed) & kFresh) == 0)
            return false;
        front = latest.exchange(front, std::memory_order_acq_rel) & kIndexMask;
        return true;
    }

    // Reader: whether take() would move to a newer set.
    bool hasFresh() const noexcept { return (latest.load(std::memory_order_relaxed) & kFresh) != 0; }

    // Reader: the set taken last (default-constructed before the first take);
    // stays unchanged until the reader's next take().
    const T& current() const noexcept { return slots[front]; }

private:
    static constexpr std::uint32_t kFresh = 4u, kIndexMask = 3u;

    std::array<T, 3> slots {};
    std::atomic<std::uint32_t> latest { 1u };
    std::uint32_t back = 0u;  // writer's
    std::uint32_t front = 2u; // reader's
    std::uint32_t publishCount = 0u;
};
