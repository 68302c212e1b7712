#pragma once

#include "engine/TavrelDAWVoiceRenderWorker.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

// The engine's four render workers ("TavrelDAW voice": one voice worker, three
// stage-keyboard layer workers), their start/stop around prepare and release, the
// pool size rule and the two tuning variables.
// Thread contract: restart/stopAll on the thread that prepares the engine (never
// the audio thread); the accessors on any thread.
class RenderWorkerPool
{
public:
    static constexpr int kNordWorkers = 3;

    RenderWorkerPool() = default;
    ~RenderWorkerPool();

    // The pool size for this machine: the count of its fast cores, or the
    // framework's count of physical CPUs when that is unknown (0). Computed once
    // per process.
    static int workerPoolSize();
    // Test seam: replaces the core counter and forgets the cached size (null
    // restores the system counter).
    static void setCoreCounterForTesting(std::function<int()> counter);

    // TAVRELDAW_PARALLEL_VOICES: "0"/"false" off, "1"/"true" on, else no change.
    static std::optional<bool> parseParallelVoices(const char* text);
    // TAVRELDAW_PARALLEL_NORD: "false" 0, a text starting with a digit its value
    // clamped to 0..3, else the default.
    static int parseParallelNord(const char* text, int defaultCount);

    // Restarts the voice worker and the layer workers (prepare steps 9 and 10);
    // reads both variables. Logs the layer worker line.
    void restart(int blockSize);
    // Stops every worker (release).
    void stopAll();

    TavrelDAWVoiceRenderWorker& voiceWorker() noexcept { return voice; }
    TavrelDAWVoiceRenderWorker& nordWorker(int i) noexcept { return nord[(size_t) juce::jlimit(0, kNordWorkers - 1, i)]; }
    int nordWorkerCount() const noexcept { return nordCount.load(); }
    bool parallelVoices() const noexcept { return parallel.load(); }
    void setParallelVoices(bool on) noexcept { parallel.store(on); }

    // Audio thread: waits (bounded) until every worker is idle.
    bool waitRenderIdle(double maxSeconds) noexcept;

private:
    TavrelDAWVoiceRenderWorker voice;
    std::array<TavrelDAWVoiceRenderWorker, kNordWorkers> nord;
    std::atomic<int> nordCount { 0 };
    std::atomic<bool> parallel { true }; // the worker split is on unless switched off
};
