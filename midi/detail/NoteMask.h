#pragma once

#include <atomic>
#include <cstdint>

namespace tavrelmidi
{
// 128 bits, one per note or controller number, read without a lock on the
// MIDI thread as a fast filter and rebuilt under the map lock.
struct NoteMask
{
    std::atomic<std::uint64_t> words[2] { { 0 }, { 0 } };

    bool test(int n) const noexcept
    {
        if (n < 0 || n > 127)
            return false;
        return (words[n >> 6].load(std::memory_order_acquire) >> (n & 63)) & 1u;
    }
    void set(int n) noexcept
    {
        if (n >= 0 && n <= 127)
            words[n >> 6].fetch_or(std::uint64_t(1) << (n & 63), std::memory_order_acq_rel);
    }
    void store(std::uint64_t low, std::uint64_t high) noexcept
    {
        words[0].store(low, std::memory_order_release);
        words[1].store(high, std::memory_order_release);
    }
    void clear() noexcept { store(0, 0); }
    bool any() const noexcept { return (words[0].load() | words[1].load()) != 0; }
};

// Collects bits before one store into a NoteMask.
struct MaskBuilder
{
    std::uint64_t w[2] { 0, 0 };
    void set(int n) noexcept
    {
        if (n >= 0 && n <= 127)
            w[n >> 6] |= std::uint64_t(1) << (n & 63);
    }
    void publish(NoteMask& mask) const noexcept { mask.store(w[0], w[1]); }
};
} // namespace tavrelmidi
