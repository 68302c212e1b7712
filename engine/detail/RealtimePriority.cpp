/*
 * Moves the calling thread between the real-time FIFO policy and the normal one, and reads back
 * the priority it runs at. Both go through atomic function pointers that start at the pthread
 * versions and can be swapped while threads run. Requests leave their outcome in two atomic
 * counters.
 */
#include "engine/detail/RealtimePriority.h"

#include <cerrno>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
 #include <sched.h>
#endif

namespace tavrel::engine::detail
{
namespace
{
int systemSetter(int priority)
{
#if JUCE_LINUX || JUCE_BSD
    sched_param param {};
    param.sched_priority = priority;
    // On Linux SCHED_OTHER accepts only priority 0, so the policy is chosen from the same value
    // that goes into param. The error is the return value; errno is not used.
    return pthread_setschedparam(pthread_self(), priority > 0 ? SCHED_FIFO : SCHED_OTHER, &param);
#else
    juce::ignoreUnused(priority);
    return ENOSYS;
#endif
}

int systemReader()
{
#if JUCE_LINUX || JUCE_BSD
    int policy = SCHED_OTHER;
    sched_param param {};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
        return 0;
    return policy == SCHED_FIFO || policy == SCHED_RR ? juce::jmax(0, param.sched_priority) : 0;
#else
    return 0;
#endif
}

std::atomic<SchedulerSetter> setterHook { &systemSetter };
std::atomic<SchedulerReader> readerHook { &systemReader };
std::atomic<int> granted { 0 };
std::atomic<int> refused { 0 };
} // namespace

void setSchedulerSetterForTesting(SchedulerSetter setter) noexcept
{
    setterHook.store(setter != nullptr ? setter : &systemSetter);
}

void setSchedulerReaderForTesting(SchedulerReader reader) noexcept
{
    readerHook.store(reader != nullptr ? reader : &systemReader);
}

int audioThreadPriority()
{
    return juce::jmax(0, readerHook.load()());
}

bool tryRealtimePriority(const juce::String& threadName, int priority)
{
    priority = juce::jmax(0, priority);
    const int err = setterHook.load()(priority);
    if (err == 0)
    {
        // A granted return to the normal policy changes neither counter, while a refused one still
        // counts as refused below.
        if (priority == 0)
            return false;
        granted.fetch_add(1);
        return true;
    }
    refused.fetch_add(1);
    juce::Logger::writeToLog("AUDIO: tempo real recusado pelo sistema thread=\"" + threadName
                             + "\" erro=" + juce::String(err) + " (segue com prioridade normal)");
    return false;
}

int realtimeGrantedCount() noexcept { return granted.load(); }
int realtimeRefusedCount() noexcept { return refused.load(); }
} // namespace tavrel::engine::detail
