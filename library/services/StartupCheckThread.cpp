#include "library/services/StartupCheckThread.h"

#include "library/services/LibraryDetection.h"

#include <juce_events/juce_events.h>

#include <thread>

TavrelDAWStartupCheckThread::TavrelDAWStartupCheckThread(Completion c, int budget, Detection d)
    : juce::Thread("TavrelDAW startup check"), completion(std::move(c)), detect(std::move(d)), budgetMs(budget)
{}

TavrelDAWStartupCheckThread::~TavrelDAWStartupCheckThread()
{
    cancel();
    waitForThreadToExit(30000);
    completion = nullptr;
}

void TavrelDAWStartupCheckThread::cancel()
{
    cancelled.store(true);
    signalThreadShouldExit();
    cancelState.cancel();
}

void TavrelDAWStartupCheckThread::run()
{
    auto check = TavrelDAWServices::fetchPublishedManifest(budgetMs, &cancelState);
    if (threadShouldExit() || cancelled.load())
        return;
    check.hasInstalledLibraries = detect ? detect() : TavrelDAWServices::scanInstalledLibraries();
    check.librariesScanned = true;
    if (threadShouldExit() || cancelled.load())
        return;
    // The message carries its own copies, so this object may be destroyed
    // while the message is still queued.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    juce::MessageManager::callAsync([deliver = completion, check]() mutable {
        if (deliver)
            deliver(std::move(check));
    });
}

namespace TavrelDAWServices
{
void startStartupCheck(StartupCheckSlot& slot, std::shared_ptr<std::atomic<bool>> alive,
                       std::function<void(const StartupCheck&)> deliver, int budgetMs,
                       TavrelDAWStartupCheckThread::Detection detect)
{
    stopStartupCheckThread(slot);
    auto completion = [alive, deliver = std::move(deliver)](StartupCheck check) {
        // The owner may have gone while the record was queued.
        if (alive != nullptr && alive->load() && deliver)
            deliver(check);
    };
    slot = std::make_unique<TavrelDAWStartupCheckThread>(std::move(completion), budgetMs, std::move(detect));
    slot->startThread(juce::Thread::Priority::normal);
}

void stopStartupCheckThread(StartupCheckSlot& slot)
{
    if (slot == nullptr)
        return;
    slot->cancel();
    if (!slot->isThreadRunning() || slot->waitForThreadToExit(kStartupCheckStopWaitMs))
    {
        slot.reset();
        return;
    }
    // A check still inside a connect or a long library walk is not waited for
    // on the message thread. Its deleter waits for it; one that outlives even
    // that is left to finish on its own rather than be destroyed while it runs.
    std::thread([check = slot.release()] {
        if (check->waitForThreadToExit(30000))
            delete check;
    }).detach();
}
} // namespace TavrelDAWServices
