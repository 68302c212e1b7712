#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A quit that never ends leaves the player with a window that no longer
// answers, a later launch that only brings that window forward, and a system
// shutdown held up. Once the quit is asked for, this watchdog gives it
// limitMs: past that it logs the step the quit stands at (see
// platform/QuitSteps.h) and ends the process at once with status 1. What the
// quit saved before its stall stays saved.
// Thread: arm() and disarm() on the message thread; the watch runs on a
// thread of its own.
class QuitWatchdog
{
public:
    // The longest quit allowed. The quit's own bounded waits (operations in
    // flight 10 s, a bank read 2 s, a network check 2 s, a stuck audio block
    // 1 s) fit inside it with room for a busy machine.
    static constexpr int defaultLimitMs = 20000;

    // What an overrun does (the program: log, then end the process).
    using Overrun = std::function<void(int limitMs)>;
    static void endProcess(int limitMs);

    explicit QuitWatchdog(int limitMs = defaultLimitMs, Overrun overrun = endProcess);
    ~QuitWatchdog();

    // Starts the watch; later calls do nothing.
    void arm();
    // The quit ended: the watch stops and never fires.
    void disarm();

    QuitWatchdog(const QuitWatchdog&) = delete;
    QuitWatchdog& operator=(const QuitWatchdog&) = delete;

private:
    const int limitMs;
    Overrun overrun;
    std::mutex lock;
    std::condition_variable wake;
    bool armed = false;
    bool ended = false;
    std::thread watch;
};
