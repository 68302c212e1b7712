#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// The quit's steps in the log, each with the time since the quit was asked
// for ("ENCERRAMENTO +1234 ms: ..."): a quit that stalls, or that a busy
// machine slows down, shows in the log where its time went. Nothing is
// logged before a quit was asked for (a host torn down in a test, say).
// The step last reached is kept for the quit's watchdog, which names it
// when the quit takes too long.
// Thread: the steps run on the message thread; what they share is atomic.
namespace tavrelplatform::quitsteps
{
namespace detail
{
inline std::atomic<juce::uint32>& askedAtMs() noexcept
{
    static std::atomic<juce::uint32> at { 0 };
    return at;
}
inline std::atomic<bool>& asked() noexcept
{
    static std::atomic<bool> flag { false };
    return flag;
}
inline std::atomic<const char*>& lastStep() noexcept
{
    static std::atomic<const char*> step { "" };
    return step;
}
} // namespace detail

// Milliseconds since the quit was asked for (0 before).
inline juce::uint32 elapsedMs() noexcept
{
    return detail::asked().load() ? juce::Time::getMillisecondCounter() - detail::askedAtMs().load() : 0u;
}

// A step of the quit; `what` is a literal (it is kept as it is).
inline void step(const char* what)
{
    if (! detail::asked().load())
        return;
    detail::lastStep().store(what);
    juce::Logger::writeToLog("ENCERRAMENTO +" + juce::String(elapsedMs()) + " ms: " + what);
}

// The quit was asked for: the clock starts (a second request keeps the first time).
inline void begin(const char* what)
{
    if (! detail::asked().exchange(true))
        detail::askedAtMs().store(juce::Time::getMillisecondCounter());
    step(what);
}

inline bool begun() noexcept { return detail::asked().load(); }
inline const char* lastStep() noexcept { return detail::lastStep().load(); }
} // namespace tavrelplatform::quitsteps
