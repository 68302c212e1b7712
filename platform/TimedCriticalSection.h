#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <type_traits>

// A wait for a framework critical section that gives up after a while: the
// framework offers only an endless wait and a single try. On this platform a
// critical section is one recursive POSIX mutex and nothing else, so the
// mutex's own timed wait is used: the waiter is woken the moment the holder
// lets go, as with the endless wait.
// Thread: any.
namespace tavrelplatform
{
static_assert(sizeof(juce::CriticalSection) == sizeof(pthread_mutex_t)
                  && std::is_standard_layout_v<juce::CriticalSection>,
              "the framework's critical section is no longer one POSIX mutex");

// True when the section was entered within `ms` milliseconds (leave it with exit()).
inline bool tryEnterFor(const juce::CriticalSection& section, int ms) noexcept
{
    timespec deadline {};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += (long) (ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    auto* mutex = reinterpret_cast<pthread_mutex_t*>(const_cast<juce::CriticalSection*>(&section));
    for (;;)
    {
        const int result = ::pthread_mutex_timedlock(mutex, &deadline);
        if (result == 0)
            return true;
        if (result != EINTR)
            return false;
    }
}
} // namespace tavrelplatform
