#pragma once

#include "engine/ChannelCount.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

// Holds back the completions of hosted plug-in loads while a caller asks for it
// (a scene or setup being applied): one completion per insert slot and per channel
// instrument, the newest winning, handed to the message thread when the last
// deferral ends.
//
// Thread contract: message thread. isDeferring may be read on any thread. The
// completions' lock is taken alone and never held while a completion runs.
class DeferredSlotCompletions
{
public:
    void beginCallbackDeferral() noexcept { deferral.fetch_add(1); }
    // Ends one deferral; the last one posts every held completion.
    void endCallbackDeferral();
    bool isDeferring() const noexcept { return deferral.load() >= 1; }
    // Holds `completion` for the insert slot or the channel instrument `index`
    // (replacing any held before); out-of-range indices are ignored.
    void setDeferredSlotCompletion(bool isInstrument, int index, std::function<void()> completion);

    // Posts the callback to the message thread (runs it here when posting fails)
    // and empties the holder.
    static void releaseCallbackOnMessageThread(std::function<void()>& holder);

private:
    std::atomic<int> deferral { 0 };
    std::mutex lock;
    std::array<std::function<void()>, tavrel::engine::kNumInsertSlots> slotCompletions;
    std::array<std::function<void()>, tavrel::engine::kNumChannels> channelCompletions;
};
