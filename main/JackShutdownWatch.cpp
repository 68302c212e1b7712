#include "main/JackShutdownWatch.h"

#include "platform/JackShutdownGate.h"

#include <juce_events/juce_events.h>

void JackShutdownWatch::deviceStopped() noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;
    // Every client of the process waits for this thread, not only the device.
    JackShutdownGate::noteShutdownOnThisThread();
    stoppedAtMs.store(juce::Time::getMillisecondCounterHiRes());
    stopperThread.store(JackShutdownGate::currentThreadId(), std::memory_order_release);
}

bool JackShutdownWatch::mayRelease() const
{
    const auto thread = stopperThread.load(std::memory_order_acquire);
    if (thread == 0)
        return true;
    const auto heldForMs = juce::Time::getMillisecondCounterHiRes() - stoppedAtMs.load();
    if (heldForMs >= releaseLimitMs)
        return true;
    return JackShutdownGate::threadHasEnded(thread, stoppedAtMs.load());
}

void JackShutdownWatch::released() noexcept
{
    if (stopperThread.exchange(0) != 0)
        releasedAtMs = juce::Time::getMillisecondCounterHiRes();
}

bool JackShutdownWatch::mayScan() const
{
    // The gate is asked every time, so that it sees a notifying thread end as
    // early as the device watch does and its pause runs beside this one.
    const bool gateOpen = JackShutdownGate::mayOpenClient();
    return juce::Time::getMillisecondCounterHiRes() - releasedAtMs >= scanPauseMs && gateOpen;
}
