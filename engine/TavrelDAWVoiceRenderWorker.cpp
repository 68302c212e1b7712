#include "engine/TavrelDAWVoiceRenderWorker.h"

#include "engine/detail/RealtimePriority.h"

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace
{
inline void pauseHint() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}
} // namespace

TavrelDAWVoiceRenderWorker::TavrelDAWVoiceRenderWorker() : juce::Thread("TavrelDAW voice")
{
    sem_init(&wake, 0, 0);
}

TavrelDAWVoiceRenderWorker::~TavrelDAWVoiceRenderWorker()
{
    stop();
    sem_destroy(&wake);
}

bool TavrelDAWVoiceRenderWorker::start()
{
    if (isThreadRunning())
        return true;
    idle.store(true);
    pending.store(nullptr);
    wantedPriority.store(-1);
    appliedPriority = 0;
    if (!startThread(juce::Thread::Priority::highest))
        return false;
    running.store(true);
    return true;
}

void TavrelDAWVoiceRenderWorker::stop()
{
    if (isThreadRunning())
    {
        // A job in progress finishes (or throws) first; a worker never hangs in a job
        // longer than the job itself.
        while (!idle.load(std::memory_order_acquire))
            std::this_thread::yield();
        signalThreadShouldExit();
        sem_post(&wake);
        stopThread(-1);
    }
    running.store(false);
    pending.store(nullptr);
    idle.store(true);
    realtime.store(false);
}

bool TavrelDAWVoiceRenderWorker::submit(RenderJob* job) noexcept
{
    if (job == nullptr || !running.load(std::memory_order_acquire) || !idle.load(std::memory_order_acquire))
        return false;
    // The audio thread may change with each start of the device: the first
    // hand-over after a start reads its priority (one system call per start).
    if (wantedPriority.load(std::memory_order_relaxed) < 0)
        wantedPriority.store(tavrel::engine::detail::audioThreadPriority(), std::memory_order_relaxed);
    idle.store(false, std::memory_order_release);
    pending.store(job, std::memory_order_release);
    sem_post(&wake);
    return true;
}

RenderJob* TavrelDAWVoiceRenderWorker::reclaim() noexcept
{
    auto* job = pending.exchange(nullptr, std::memory_order_acq_rel);
    if (job != nullptr)
        idle.store(true, std::memory_order_release);
    return job;
}

bool TavrelDAWVoiceRenderWorker::waitUntilIdle(double maxSeconds) noexcept
{
    const auto start = juce::Time::getHighResolutionTicks();
    const auto limit = (juce::int64) (maxSeconds * (double) juce::Time::getHighResolutionTicksPerSecond());
    // Spin with a pause hint for 3999 turns, then give the time slice away each
    // turn: the audio thread never blocks on a kernel object while it waits.
    int turns = 0;
    while (!idle.load(std::memory_order_acquire))
    {
        if (++turns < 4000)
            pauseHint();
        else
            std::this_thread::yield();
        if ((turns & 63) == 0 && juce::Time::getHighResolutionTicks() - start > limit)
            return false;
    }
    return true;
}

void TavrelDAWVoiceRenderWorker::run()
{
    // The jobs render the same voices as the audio thread, which flushes
    // denormals; decaying tails here must not fall into slow subnormal maths.
    juce::ScopedNoDenormals noDenormals;
    while (!threadShouldExit())
    {
        while (sem_wait(&wake) != 0)
        {
        }
        if (threadShouldExit())
            break;
        if (const int want = wantedPriority.load(std::memory_order_relaxed); want >= 0 && want != appliedPriority)
        {
            appliedPriority = want;
            realtime.store(tavrel::engine::detail::tryRealtimePriority(getThreadName(), want));
        }
        if (auto* job = pending.exchange(nullptr, std::memory_order_acq_rel))
        {
            try
            {
                job->run();
                completed.fetch_add(1);
            }
            catch (...)
            {
                failed.fetch_add(1);
            }
            idle.store(true, std::memory_order_release);
        }
    }
}
