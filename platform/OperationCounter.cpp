/*
 * Keeps the closing flag and the count in one atomic word, so no entry slips in after closing has
 * begun. The drain is reported by beginClosing when nothing is in flight, otherwise by the last
 * leave.
 */
#include "platform/OperationCounter.h"

bool OperationCounter::tryEnter() noexcept
{
    auto value = state.load();
    if ((value & closingBit) != 0 || (value & countMask) == countMask)
        return false;
    // One attempt only: a lost race refuses rather than spinning.
    return state.compare_exchange_strong(value, value + 1);
}

void OperationCounter::leave() noexcept
{
    const auto previous = state.fetch_sub(1);
    if ((previous & countMask) == 0)
    {
        state.fetch_add(1); // nothing was held: undo
        return;
    }
    // With two operations in flight at closing, the first leave sees closingBit | 2 and stays
    // silent; the second sees closingBit | 1 and notifies.
    if (previous == (closingBit | 1u))
        notifyDrained();
}

bool OperationCounter::beginClosing() noexcept
{
    auto value = state.load();
    while (! state.compare_exchange_weak(value, value | closingBit)) {}
    if ((value & countMask) == 0)
        notifyDrained();
    // A successful exchange leaves value holding the state from before the flag was set.
    return (value & closingBit) == 0;
}

void OperationCounter::notifyDrained() noexcept
{
    bool expected = false;
    if (drainNotified.compare_exchange_strong(expected, true) && onDrained != nullptr)
        onDrained(owner);
}

bool OperationCounter::reopenIfDrained() noexcept
{
    auto expected = closingBit;
    if (! state.compare_exchange_strong(expected, 0u))
        return false;
    drainNotified.store(false);
    return true;
}
