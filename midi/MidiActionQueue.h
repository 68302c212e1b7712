#pragma once

#include "midi/MidiAction.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Hands mapped note actions and CC button events from the MIDI thread to the
// message thread without allocating: 64 fixed cells with per-cell sequence
// numbers. Each event carries the mapGeneration at posting; the consumer
// drops events of a replaced map. A full queue refuses (the caller plays the
// event as if unmapped).
// Threads: push from any producer (lock-free); pop from the message thread.
class MidiActionQueue
{
public:
    static constexpr std::size_t cellCount = 64;

    struct Event
    {
        MidiAction action;
        int phase = 0; // 0: a note action; 1..3: a CC button event (press, level press, release)
        std::uint64_t mapGeneration = 0;
    };

    MidiActionQueue() noexcept
    {
        for (std::size_t i = 0; i < cellCount; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }

    bool push(const Event& e) noexcept
    {
        for (int attempt = 0; attempt < 32; ++attempt)
        {
            auto pos = position.load(std::memory_order_acquire);
            auto& cell = cells[pos % cellCount];
            if (cell.sequence.load(std::memory_order_acquire) != pos)
                break;
            if (! position.compare_exchange_weak(pos, pos + 1, std::memory_order_acq_rel))
                continue;
            cell.event = e;
            cell.sequence.store(pos + 1, std::memory_order_release);
            return true;
        }
        drops.fetch_add(1, std::memory_order_relaxed);
        return false;
    }

    bool pop(Event& out) noexcept
    {
        auto& cell = cells[consumer % cellCount];
        if (cell.sequence.load(std::memory_order_acquire) != consumer + 1)
            return false;
        out = cell.event;
        cell.sequence.store(consumer + cellCount, std::memory_order_release);
        ++consumer;
        return true;
    }

    std::uint64_t dropCount() const noexcept { return drops.load(); }

private:
    struct Cell
    {
        std::atomic<std::uint64_t> sequence { 0 };
        Event event;
    };
    std::array<Cell, cellCount> cells;
    std::atomic<std::uint64_t> position { 0 };
    std::atomic<std::uint64_t> drops { 0 };
    std::uint64_t consumer = 0;
};
