#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Eight queues of pending writes used in rotation by the divider organs: a key
// change reaches the tone generator spread over the following flushes (one
// queue every 120 engine steps) instead of all at once.
// Thread contract: audio thread (owned by one engine).
namespace tavrel::stageorgan
{
struct StageDeferredWrite
{
    std::int32_t* target = nullptr;
    std::int32_t value = 0;
};

class StageDeferredQueues
{
public:
    static constexpr int kQueues = 8;
    static constexpr int kCapacity = 127;
    static constexpr int kStepsPerFlush = 120;

    void clear() noexcept
    {
        for (auto& c : counts)
            c = 0;
        current = 0;
        steps = 0;
    }
    int currentQueue() const noexcept { return current; }
    int pending(int q) const noexcept { return counts[(size_t) (q & (kQueues - 1))]; }
    int totalPending() const noexcept
    {
        int t = 0;
        for (auto c : counts)
            t += c;
        return t;
    }

    // Appends to queue q (mod 8); a full queue is flushed first.
    void push(int q, std::int32_t* target, std::int32_t value) noexcept
    {
        q &= kQueues - 1;
        if (counts[(size_t) q] >= kCapacity)
            flush(q);
        entries[(size_t) q][(size_t) counts[(size_t) q]++] = { target, value };
    }
    // Drops every queued write to `target` (a newer value supersedes it).
    void drop(const std::int32_t* target) noexcept
    {
        for (int q = 0; q < kQueues; ++q)
        {
            int kept = 0;
            for (int i = 0; i < counts[(size_t) q]; ++i)
                if (entries[(size_t) q][(size_t) i].target != target)
                    entries[(size_t) q][(size_t) kept++] = entries[(size_t) q][(size_t) i];
            counts[(size_t) q] = kept;
        }
    }
    void flush(int q) noexcept
    {
        q &= kQueues - 1;
        for (int i = 0; i < counts[(size_t) q]; ++i)
            *entries[(size_t) q][(size_t) i].target = entries[(size_t) q][(size_t) i].value;
        counts[(size_t) q] = 0;
    }
    // Before each engine step: every 120 steps the current queue is flushed and
    // the next one becomes current.
    void beforeStep() noexcept
    {
        if (++steps < kStepsPerFlush)
            return;
        steps = 0;
        flush(current);
        current = (current + 1) & (kQueues - 1);
    }

private:
    std::array<std::array<StageDeferredWrite, kCapacity>, kQueues> entries {};
    std::array<int, kQueues> counts {};
    int current = 0;
    int steps = 0;
};
} // namespace tavrel::stageorgan
