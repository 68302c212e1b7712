/*
 * Races a quit against a deadline: arm() starts a thread that waits on a condition variable for
 * limitMs, and disarm() sets ended, wakes it and joins it. The wait's predicate reads ended under
 * the same mutex, so a disarm() that comes before the wait begins is still seen.
 */
#include "app/QuitWatchdog.h"

#include "platform/QuitSteps.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <system_error>

void QuitWatchdog::endProcess(int limitMs)
{
    juce::Logger::writeToLog("ENCERRAMENTO: a saida passou de " + juce::String(limitMs / 1000)
                             + " s parada em \"" + juce::String(tavrelplatform::quitsteps::lastStep())
                             + "\"; o processo termina agora");
    // _Exit runs no static destructors or atexit handlers, so a stalled teardown cannot hold it
    // up.
    std::_Exit(1);
}

QuitWatchdog::QuitWatchdog(int limit, Overrun onOverrun) : limitMs(limit), overrun(std::move(onOverrun)) {}

QuitWatchdog::~QuitWatchdog()
{
    disarm();
}

void QuitWatchdog::arm()
{
    const std::lock_guard<std::mutex> held(lock);
    if (armed || ended)
        return;
    armed = true;
    // A watch that cannot start leaves the quit as it was, unwatched.
    try
    {
        watch = std::thread([this] {
            std::unique_lock<std::mutex> waiting(lock);
            if (wake.wait_for(waiting, std::chrono::milliseconds(limitMs), [this] { return ended; }))
                return;
            // Released before the callback, which may take long or call disarm(), and that takes
            // the same mutex.
            waiting.unlock();
            if (overrun)
                overrun(limitMs);
        });
    }
    catch (const std::system_error&)
    {
    }
}

void QuitWatchdog::disarm()
{
    {
        const std::lock_guard<std::mutex> held(lock);
        ended = true;
    }
    wake.notify_all();
    // An overrun that calls disarm() runs on the watch thread, and a thread cannot join itself.
    if (watch.joinable() && watch.get_id() != std::this_thread::get_id())
        watch.join();
}
