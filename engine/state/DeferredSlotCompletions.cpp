/*
 * Stores load completions by slot or channel and, when the deferral count falls to zero, moves
 * them out under the lock and posts them, insert slots first.
 */
#include "engine/state/DeferredSlotCompletions.h"

#include <juce_events/juce_events.h>

void DeferredSlotCompletions::setDeferredSlotCompletion(bool isInstrument, int index, std::function<void()> completion)
{
    std::lock_guard<std::mutex> guard(lock);
    if (isInstrument && index >= 0 && index < tavrel::engine::kNumChannels)
        channelCompletions[(size_t) index] = std::move(completion);
    else if (!isInstrument && index >= 0 && index < tavrel::engine::kNumInsertSlots)
        slotCompletions[(size_t) index] = std::move(completion);
}

void DeferredSlotCompletions::endCallbackDeferral()
{
    if (deferral.fetch_sub(1) - 1 > 0)
        return;
    // An end without a matching begin would leave -1; resetting to 0 keeps the next begin counting
    // as 1.
    deferral.store(0);
    decltype(slotCompletions) slots;
    decltype(channelCompletions) chans;
    {
        // Only the move happens under the lock. A completion run in place may store another one,
        // which would deadlock on this non-recursive mutex.
        std::lock_guard<std::mutex> guard(lock);
        for (size_t i = 0; i < slots.size(); ++i)
            slots[i] = std::exchange(slotCompletions[i], nullptr);
        for (size_t i = 0; i < chans.size(); ++i)
            chans[i] = std::exchange(channelCompletions[i], nullptr);
    }
    for (auto& f : slots)
        releaseCallbackOnMessageThread(f);
    for (auto& f : chans)
        releaseCallbackOnMessageThread(f);
}

void DeferredSlotCompletions::releaseCallbackOnMessageThread(std::function<void()>& holder)
{
    if (!holder)
        return;
    // Posting consumes the copy, so the holder can still be called if posting fails.
    auto copy = holder;
    if (!juce::MessageManager::callAsync(std::move(copy)))
        holder();
    holder = nullptr;
}
