#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// Background rendering of sound previews: a job renders into a buffer on the
// audition's own one-thread pool, the newest post wins, and the finished buffer is
// checked, level-normalised and handed to the player through the shared state.
//
// Thread contract: post and stop on the message thread; jobs run on the pool
// thread; the player (audio thread) only tries the state's spin lock and skips its
// work for a block when the lock is held. The lock is held only for the hand-over.
class TimbreAudition
{
public:
    struct State
    {
        juce::SpinLock lock;
        juce::AudioBuffer<float> buffer;
        double position = 0.0;
        double sourceRate = 44100.0;
        float startGain = 0.0f;
        bool playing = false;
        std::atomic<int> generation { 0 };
        std::atomic<int> readyGeneration { 0 };
        std::atomic<int> status { 0 }; // 0 idle, 1 rendering, 2 ready, 3 failed
        std::atomic<bool> stopped { false };
        std::atomic<bool> cancelled { false };
        float level = 0.0630957f; // -24 dB
    };

    enum Status
    {
        idle = 0,
        rendering = 1,
        ready = 2,
        failed = 3
    };

    // Fills the buffer, sets the sample rate; the test returns true once superseded.
    using Job = std::function<bool(juce::AudioBuffer<float>& buffer, double& sampleRate,
                                   const std::function<bool()>& isCancelled)>;

    TimbreAudition();
    ~TimbreAudition();

    void post(Job job);
    // Stops any preview (a newer generation with nothing to play): the player
    // fades it out.
    void stop();
    // Cancels the preview (prepare, release, memory warning, device error): a newer
    // generation, and the player stops at once. Any thread; atomic stores only.
    void cancel() noexcept;
    // Waits for the pool to be idle (tests and teardown).
    bool waitIdle(int timeoutMs);

    std::shared_ptr<State> getState() const noexcept { return sharedState; }
    // The state itself, for the player on the audio thread (no reference count).
    State& state() noexcept { return *sharedState; }
    const State& state() const noexcept { return *sharedState; }

    // The checks and level normalisation of a finished preview; false when unusable.
    static bool prepareForPlayback(juce::AudioBuffer<float>& buffer, double sampleRate);

private:
    static void run(const std::shared_ptr<State>& state, const Job& job, int generation);

    std::shared_ptr<State> sharedState = std::make_shared<State>();
    juce::ThreadPool pool { 1 };
};
