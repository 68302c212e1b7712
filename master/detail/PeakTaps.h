#pragma once

#include <array>
#include <cstddef>
#include <atomic>

namespace tavrel::master::detail
{
// Per output channel one peak slot for each of two readers, so that the main
// window's meter and the instrument editor's meter never steal each other's
// peaks. Raised by the audio thread (compare-exchange, only upwards), taken
// and zeroed by the readers (exchange). Wait-free on both sides.
class PeakTaps
{
public:
    static constexpr int numChannels = 2;
    static constexpr int numReaders = 2;

    void raise(int channel, float peak) noexcept
    {
        for (auto& slot : slots[(std::size_t) channel])
        {
            float old = slot.load(std::memory_order_relaxed);
            while (peak > old && !slot.compare_exchange_weak(old, peak, std::memory_order_relaxed))
            {
            }
        }
    }

    float take(int channel, int reader) noexcept
    {
        channel = channel < 0 ? 0 : (channel > 1 ? 1 : channel);
        reader = reader < 0 ? 0 : (reader > 1 ? 1 : reader);
        return slots[(std::size_t) channel][(std::size_t) reader].exchange(0.0f, std::memory_order_relaxed);
    }

    void clear() noexcept
    {
        for (auto& ch : slots)
            for (auto& slot : ch)
                slot.store(0.0f, std::memory_order_relaxed);
    }

private:
    std::array<std::array<std::atomic<float>, numReaders>, numChannels> slots{};
};
} // namespace tavrel::master::detail
