#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace juce { class AudioProcessor; }

// A bounded lock-free queue of 32 parameter touches: many producers (whatever
// thread changed a parameter), one consumer (MIDI learn on the message thread).
// Cell k starts with sequence k; a producer claims position p when cell
// p % 32 holds sequence p, fills it and publishes sequence p + 1; the consumer
// reads position p when its cell holds p + 1 and releases it with p + 32.
class ParameterTouchMailbox
{
public:
    static constexpr int capacity = 32;
    static constexpr int maxAttempts = 64;

    struct Touch
    {
        juce::AudioProcessor* processor = nullptr;
        int parameterIndex = -1;
        std::uint64_t learnGeneration = 0;
        const void* learnOwner = nullptr;
        std::uint64_t sequence = 0;
        bool gesture = false;
    };

    ParameterTouchMailbox() noexcept;

    // Any thread, wait-free apart from bounded retries. False (and counted as
    // dropped) when the queue is full or 64 races were lost; false without
    // counting for a null processor or a negative index.
    bool post(juce::AudioProcessor* processor, int parameterIndex, std::uint64_t learnGeneration,
              const void* learnOwner, std::uint64_t* sequenceOut, bool gesture) noexcept;

    // Consumer only (message thread): takes the next ready touch.
    bool pop(Touch& out) noexcept;
    // Consumer only: marks every ready cell consumed without reading it; returns how many.
    int drain() noexcept;

    std::int64_t getDroppedCount() const noexcept { return dropped.load(); }

private:
    struct Cell
    {
        std::atomic<std::uint64_t> sequence { 0 };
        std::atomic<juce::AudioProcessor*> processor { nullptr };
        std::atomic<int> parameterIndex { -1 };
        std::atomic<std::uint64_t> learnGeneration { 0 };
        std::atomic<const void*> learnOwner { nullptr };
        std::atomic<std::uint64_t> touchSequence { 0 };
        std::atomic<bool> gesture { false };
    };

    std::array<Cell, capacity> cells;
    std::atomic<std::uint64_t> enqueuePosition { 0 };
    std::uint64_t readPosition = 0; // consumer only
    std::atomic<std::int64_t> dropped { 0 };
};
