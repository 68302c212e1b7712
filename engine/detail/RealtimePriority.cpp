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
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
#else
    juce::ignoreUnused(priority);
    return ENOSYS;
#endif
}

std::atomic<SchedulerSetter> setterHook { &systemSetter };
std::atomic<int> granted { 0 };
std::atomic<int> refused { 0 };
} // namespace

void setSchedulerSetterForTesting(SchedulerSetter setter) noexcept
{
    setterHook.store(setter != nullptr ? setter : &systemSetter);
}

bool tryRealtimePriority(const juce::String& threadName)
{
    int priority = 70;
#if JUCE_LINUX || JUCE_BSD
    const int top = sched_get_priority_max(SCHED_FIFO);
    if (top > 0)
        priority = juce::jmin(priority, top - 10);
#endif
    const int err = setterHook.load()(priority);
    if (err == 0)
    {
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
