#pragma once

#include "platform/PluginCallTrace.h"
#include "platform/TimedCriticalSection.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tavrel::engine::detail
{
// The framework's processing lock of a processor, held for a scope so the
// audio thread never sees a change half-done, without ever waiting on it for
// good: the graph holds a node's processing lock while the node processes,
// so an audio thread stuck inside a hosted plug-in holds it for as long as
// it stays there. Once the watchdog has given such a call up (its thread
// never comes back into the program, see tavrelplatform::PluginCallScope),
// a lock that stays taken belongs to it, and the scope goes on without the
// lock: nothing else processes the engine, so there is nobody to exclude.
// Until then, and when nothing was given up, it waits as the plain lock does
// (in slices of 50 ms, woken as soon as the lock is free).
// Thread contract: message thread (or the thread that prepares the engine).
class ProcessingLock
{
public:
    // How long a lock must stay taken, after a call was given up, before it
    // is taken to be the parked thread's: far longer than any audio block.
    static constexpr std::uint32_t parkedAfterMs = 250;

    explicit ProcessingLock(const juce::CriticalSection& l) : lock(l), held(acquire(l)) {}
    explicit ProcessingLock(juce::AudioProcessor& p) : ProcessingLock(p.getCallbackLock()) {}
    ~ProcessingLock()
    {
        if (held)
            lock.exit();
    }

    // False when the scope goes on without the lock (its holder is parked).
    bool isHeld() const noexcept { return held; }

    static bool acquire(const juce::CriticalSection& l)
    {
        // Woken the moment the audio thread lets go, as with the plain wait;
        // every 50 ms it looks whether a call was given up meanwhile.
        std::uint32_t waitingSince = 0;
        while (!tavrelplatform::tryEnterFor(l, 50))
        {
            if (tavrelplatform::plugincalls::abandonedCalls() == 0)
                continue;
            const auto now = juce::Time::getMillisecondCounter();
            if (waitingSince == 0)
                waitingSince = now;
            else if (now - waitingSince >= parkedAfterMs)
                return false;
        }
        return true;
    }

private:
    const juce::CriticalSection& lock;
    const bool held;
    JUCE_DECLARE_NON_COPYABLE(ProcessingLock)
};
} // namespace tavrel::engine::detail
