#pragma once

#include "library/services/HttpsJson.h"
#include "library/services/StartupCheck.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// The start-up check on a thread of its own: the policy and the manifest under
// their time budgets, then the installed-library detection, and one complete
// StartupCheck posted to the message thread. It never holds up the interface:
// a check is cancelled at any moment and, when it does not stop within 40 ms,
// handed to a detached deleter instead of being waited for.
class TavrelDAWStartupCheckThread : public juce::Thread
{
public:
    using Completion = std::function<void(TavrelDAWServices::StartupCheck)>;
    using Detection = std::function<bool()>;

    // budgetMs: the manifest's budget (the policy gets it clamped into
    // 250..5000). detect answers whether any library is installed; empty:
    // TavrelDAWServices::scanInstalledLibraries.
    explicit TavrelDAWStartupCheckThread(Completion completion, int budgetMs = kBudgetMs, Detection detect = {});
    ~TavrelDAWStartupCheckThread() override;

    void run() override;
    // Any thread; returns at once. Reaches the stream the thread has open.
    void cancel();

    static constexpr int kBudgetMs = 7000;

private:
    Completion completion;
    Detection detect;
    int budgetMs;
    std::atomic<bool> cancelled { false };
    TavrelDAWServices::HttpsCancelState cancelState;

    JUCE_DECLARE_NON_COPYABLE(TavrelDAWStartupCheckThread)
};

namespace TavrelDAWServices
{
using StartupCheckSlot = std::unique_ptr<TavrelDAWStartupCheckThread>;

// Message thread. Stops the slot's previous check, then starts a new one whose
// result reaches deliver on the message thread while alive still reads true.
// budgetMs and detect as for the thread (tests shorten and replace them).
void startStartupCheck(StartupCheckSlot& slot, std::shared_ptr<std::atomic<bool>> alive,
                       std::function<void(const StartupCheck&)> deliver,
                       int budgetMs = TavrelDAWStartupCheckThread::kBudgetMs,
                       TavrelDAWStartupCheckThread::Detection detect = {});

// Message thread. Cancels the slot's check; destroys it when it has stopped or
// stops within 40 ms, otherwise empties the slot and leaves the object to a
// detached thread that destroys it once it ends. Returns at once either way.
void stopStartupCheckThread(StartupCheckSlot& slot);

// How long stopStartupCheckThread waits before handing a check to its deleter.
constexpr int kStartupCheckStopWaitMs = 40;

} // namespace TavrelDAWServices
