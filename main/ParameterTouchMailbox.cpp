/*
 * Passes parameter touches from many threads to one consumer through a ring of cells, without
 * locks. Each cell's sequence number says whose turn it is, and its acquire and release accesses
 * also carry the other fields across threads. That is why those fields and the enqueue position
 * can use relaxed order.
 */
#include "main/ParameterTouchMailbox.h"

ParameterTouchMailbox::ParameterTouchMailbox() noexcept
{
    for (std::uint64_t k = 0; k < (std::uint64_t) capacity; ++k)
        cells[(std::size_t) k].sequence.store(k, std::memory_order_relaxed);
}

bool ParameterTouchMailbox::post(juce::AudioProcessor* processor, int parameterIndex, std::uint64_t learnGeneration,
                                 const void* learnOwner, std::uint64_t* sequenceOut, bool gesture) noexcept
{
    if (processor == nullptr || parameterIndex < 0)
        return false;

    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        auto p = enqueuePosition.load(std::memory_order_relaxed);
        auto& cell = cells[(std::size_t) (p % capacity)];
        // Position 32 maps to cell 0, which holds 1 after the first touch and becomes 32 once that
        // touch is consumed; until then the post is dropped.
        if (cell.sequence.load(std::memory_order_acquire) != p)
            break; // full: the consumer has not released this cell yet
        // Winning this exchange gives the producer sole use of the cell until it publishes.
        if (!enqueuePosition.compare_exchange_weak(p, p + 1, std::memory_order_relaxed))
            continue; // another producer won this position

        cell.processor.store(processor, std::memory_order_relaxed);
        cell.parameterIndex.store(parameterIndex, std::memory_order_relaxed);
        cell.learnGeneration.store(learnGeneration, std::memory_order_relaxed);
        cell.learnOwner.store(learnOwner, std::memory_order_relaxed);
        // Numbers start at 1, so a posted touch differs from the default 0 in Touch.
        cell.touchSequence.store(p + 1, std::memory_order_relaxed);
        cell.gesture.store(gesture, std::memory_order_relaxed);
        // Must come last: the release makes the fields above visible to a consumer that sees the
        // new number.
        cell.sequence.store(p + 1, std::memory_order_release);
        if (sequenceOut != nullptr)
            *sequenceOut = p + 1;
        return true;
    }
    dropped.fetch_add(1);
    return false;
}

bool ParameterTouchMailbox::pop(Touch& out) noexcept
{
    auto& cell = cells[(std::size_t) (readPosition % capacity)];
    // A cell claimed but not yet published stops the consumer here even if later cells are ready,
    // which keeps touches in claim order.
    if (cell.sequence.load(std::memory_order_acquire) != readPosition + 1)
        return false;
    out.processor = cell.processor.load(std::memory_order_relaxed);
    out.parameterIndex = cell.parameterIndex.load(std::memory_order_relaxed);
    out.learnGeneration = cell.learnGeneration.load(std::memory_order_relaxed);
    out.learnOwner = cell.learnOwner.load(std::memory_order_relaxed);
    out.sequence = cell.touchSequence.load(std::memory_order_relaxed);
    out.gesture = cell.gesture.load(std::memory_order_relaxed);
    // Stored after the copies, since a producer may refill the cell as soon as it sees this value.
    cell.sequence.store(readPosition + capacity, std::memory_order_release);
    ++readPosition;
    return true;
}

int ParameterTouchMailbox::drain() noexcept
{
    int n = 0;
    for (;;)
    {
        // Ends at the first unpublished cell; a touch published while this runs may be discarded
        // and counted too.
        auto& cell = cells[(std::size_t) (readPosition % capacity)];
        if (cell.sequence.load(std::memory_order_acquire) != readPosition + 1)
            return n;
        cell.sequence.store(readPosition + capacity, std::memory_order_release);
        ++readPosition;
        ++n;
    }
}
