#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <semaphore.h>

// One piece of render work handed to a worker (no allocation: the caller owns it).
class RenderJob
{
public:
    virtual ~RenderJob() = default;
    virtual void run() = 0;
};

// A render worker thread named "TavrelDAW voice". Constructing it does not start it.
// The audio thread hands it one job at a time (submit) and later waits for it
// (waitUntilIdle, a bounded spin: it never blocks on a lock). A job that throws is
// counted and the worker goes idle as if it had finished.
//
// Thread contract: start/stop on the message thread (or the prepare thread);
// submit/waitUntilIdle/isIdle on the audio thread; the job runs on the worker.
class TavrelDAWVoiceRenderWorker : private juce::Thread
{
public:
    TavrelDAWVoiceRenderWorker();
    ~TavrelDAWVoiceRenderWorker() override;

    // Starts the thread at the highest normal priority; it takes the audio
    // thread's real-time priority (never a higher one) once the audio thread
    // has handed it work.
    bool start();
    // Waits until idle, stops the thread without a time limit and clears the job.
    void stop();
    bool isRunning() const noexcept { return running.load(); }

    // Audio thread. False when not running or still busy.
    bool submit(RenderJob* job) noexcept;
    // Audio thread. Spins until idle or `maxSeconds` have passed; false on timeout.
    bool waitUntilIdle(double maxSeconds) noexcept;
    bool isIdle() const noexcept { return idle.load(std::memory_order_acquire); }
    // Audio thread: takes back a submitted job the worker has not started (the
    // worker goes idle); null when it already took it. The caller runs it.
    RenderJob* reclaim() noexcept;

    std::uint32_t completedJobs() const noexcept { return completed.load(); }
    std::uint32_t failedJobs() const noexcept { return failed.load(); }
    bool hasRealtimePriority() const noexcept { return realtime.load(); }
    // The real-time priority the worker follows: the audio thread's as seen at
    // its first submit since the start, -1 before that.
    int followedPriority() const noexcept { return wantedPriority.load(); }

private:
    void run() override;

    sem_t wake {};
    std::atomic<RenderJob*> pending { nullptr };
    std::atomic<bool> idle { true };
    std::atomic<bool> running { false };
    std::atomic<bool> realtime { false };
    std::atomic<int> wantedPriority { -1 }; // set by the audio thread, applied by the worker
    int appliedPriority = 0;                // worker thread only
    std::atomic<std::uint32_t> completed { 0 };
    std::atomic<std::uint32_t> failed { 0 };

    JUCE_DECLARE_NON_COPYABLE(TavrelDAWVoiceRenderWorker)
};
