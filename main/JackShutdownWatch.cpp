#include "main/JackShutdownWatch.h"

#include <juce_events/juce_events.h>

#include <string>

#if JUCE_LINUX
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace
{
long currentThreadId() noexcept
{
#if JUCE_LINUX
    return (long) ::syscall(SYS_gettid);
#else
    return 1;
#endif
}

// Whether the thread with this kernel id has ended (false where that cannot be seen).
bool threadHasEnded(long id)
{
#if JUCE_LINUX
    const auto task = "/proc/self/task/" + std::to_string(id);
    return ::access(task.c_str(), F_OK) != 0;
#else
    juce::ignoreUnused(id);
    return false;
#endif
}

constexpr bool threadsCanBeWatched() noexcept
{
#if JUCE_LINUX
    return true;
#else
    return false;
#endif
}
} // namespace

void JackShutdownWatch::deviceStopped() noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;
    stoppedAtMs.store(juce::Time::getMillisecondCounterHiRes());
    stopperThread.store(currentThreadId(), std::memory_order_release);
}

bool JackShutdownWatch::mayRelease() const
{
    const auto thread = stopperThread.load(std::memory_order_acquire);
    if (thread == 0)
        return true;
    const auto heldForMs = juce::Time::getMillisecondCounterHiRes() - stoppedAtMs.load();
    if (heldForMs >= releaseLimitMs)
        return true;
    return threadsCanBeWatched() ? threadHasEnded(thread) : heldForMs >= settleMs;
}

void JackShutdownWatch::released() noexcept
{
    if (stopperThread.exchange(0) != 0)
        releasedAtMs = juce::Time::getMillisecondCounterHiRes();
}

bool JackShutdownWatch::mayScan() const
{
    return juce::Time::getMillisecondCounterHiRes() - releasedAtMs >= scanPauseMs;
}
