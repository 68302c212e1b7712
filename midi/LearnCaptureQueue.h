#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Carries learn gestures (a control moved while learn waits for one) from the
// MIDI thread to the message thread: 16 fixed cells with per-cell sequence
// numbers. A full or contended queue drops the gesture and counts it; the
// event is then played as if nothing were mapped.
// Threads: push from any producer (lock-free); pop and discardAll from the one
// consumer on the message thread.
class LearnCaptureQueue
{
public:
    static constexpr std::size_t cellCount = 16;

    struct Cell
    {
        std::atomic<std::uint64_t> sequence { 0 };
        std::array<char, 192> sourceId {};
        std::array<char, 128> deviceName {};
        std::uint16_t sourceIdLength = 0;
        std::uint16_t deviceNameLength = 0;
        std::uint8_t channel = 0;
        std::uint8_t number = 0;
        std::uint8_t value = 0;
        std::uint8_t isNote = 0;
        std::uint8_t removeRequest = 0;
        std::uint64_t learnTargetGeneration = 0;
        std::uint64_t ticket = 0;
    };

    // A copied gesture, as the consumer sees it.
    struct Gesture
    {
        std::array<char, 192> sourceId {};
        std::array<char, 128> deviceName {};
        std::uint16_t sourceIdLength = 0;
        std::uint16_t deviceNameLength = 0;
        int channel = 0, number = 0, value = 0;
        bool isNote = false, removeRequest = false;
        std::uint64_t learnTargetGeneration = 0;
        std::uint64_t ticket = 0;
    };

    LearnCaptureQueue() noexcept;

    bool push(const char* sourceId, std::size_t sourceIdLength, const char* deviceName, std::size_t deviceNameLength,
              int channel, int number, int value, bool isNote, bool removeRequest,
              std::uint64_t learnTargetGeneration) noexcept;

    // Consumer: the next published gesture in ticket order, if any.
    bool pop(Gesture& out) noexcept;
    // Consumer: frees every published cell (learn armed or disarmed).
    void discardAll() noexcept;

    std::uint64_t dropCount() const noexcept { return drops.load(); }
    bool overflowFlag() const noexcept { return overflow.load() != 0; }
    // Reads and clears the overflow flag (consumer).
    bool takeOverflowFlag() noexcept { return overflow.exchange(0) != 0; }

private:
    bool refuse() noexcept;

    std::array<Cell, cellCount> cells;
    std::atomic<std::uint64_t> producerPosition { 0 };
    std::atomic<std::uint64_t> drops { 0 };
    std::atomic<std::uint8_t> overflow { 0 };
    std::uint64_t consumerPosition = 0; // consumer only
};
