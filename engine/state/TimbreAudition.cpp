/*
 * Renders one preview at a time on a pool thread and publishes it only if no newer request has
 * arrived. Each post, stop or cancel raises a generation number; a job remembers its own number
 * and counts as superseded as soon as the two differ. The finished buffer is checked and levelled
 * outside the lock, then swapped into the shared state under it.
 */
#include "engine/state/TimbreAudition.h"

#include <cmath>

TimbreAudition::TimbreAudition() = default;

TimbreAudition::~TimbreAudition()
{
    // Raised before the wait, so that a running job sees itself superseded and can end within the
    // 2 seconds allowed.
    sharedState->generation.fetch_add(1);
    pool.removeAllJobs(true, 2000);
}

void TimbreAudition::post(Job job)
{
    const int generation = sharedState->generation.fetch_add(1) + 1;
    sharedState->stopped.exchange(true);
    sharedState->cancelled.exchange(false);
    sharedState->status.exchange(idle);
    sharedState->cancelled.store(false);
    sharedState->status.store(rendering);

    // With a timeout of 0 this drops queued jobs and signals the running one without waiting for
    // it; the generation check in run keeps that job's late result out.
    pool.removeAllJobs(true, 0);
    // The job holds its own reference to the state, not to this object, so the state outlives a
    // job that is still finishing.
    auto shared = sharedState;
    std::function<juce::ThreadPoolJob::JobStatus()> body = [shared, job = std::move(job), generation] {
        run(shared, job, generation);
        return juce::ThreadPoolJob::jobHasFinished;
    };
    pool.addJob(std::move(body));
}

void TimbreAudition::stop()
{
    sharedState->generation.fetch_add(1);
    sharedState->stopped.store(true);
    sharedState->cancelled.store(false);
    sharedState->status.store(idle);
}

// Differs from stop only in raising the cancelled mark, which stop clears.
void TimbreAudition::cancel() noexcept
{
    sharedState->generation.fetch_add(1);
    sharedState->stopped.store(true);
    sharedState->cancelled.store(true);
    sharedState->status.store(idle);
}

bool TimbreAudition::waitIdle(int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // Polls every millisecond; the count covers running jobs as well as queued ones.
    while (pool.getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep(1);
    }
    return true;
}

bool TimbreAudition::prepareForPlayback(juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // The range test is negated so that a NaN rate is refused too.
    if (!(sampleRate >= 8000.0 && sampleRate <= 192000.0) || buffer.getNumChannels() < 1 || buffer.getNumSamples() <= 1)
        return false;
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* d = buffer.getWritePointer(ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Must precede the peak update, otherwise a single infinite sample would drive the
            // gain to zero and silence the whole preview.
            if (!std::isfinite(d[i]))
                d[i] = 0.0f;
            peak = juce::jmax(peak, std::abs(d[i]));
        }
    }
    if (peak <= 0.00001f)
        return false;
    // Brings the peak to 1.0 but boosts at most four times: a peak of 0.5 gets gain 2, a peak of
    // 0.1 gets 4 and ends at 0.4, and a peak of 2 is halved.
    const float gain = juce::jmin(1.0f / peak, 4.0f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply(buffer.getWritePointer(ch), gain, buffer.getNumSamples());
    return true;
}

void TimbreAudition::run(const std::shared_ptr<State>& state, const Job& job, int generation)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    const std::function<bool()> isCancelled = [&state, generation] { return state->generation.load() != generation; };
    bool usable = false;
    try
    {
        // An empty job counts as a failed one, and so does a job that throws, since no exception
        // may leave the pool thread.
        usable = job && job(buffer, rate, isCancelled);
    }
    catch (...)
    {
        usable = false;
    }
    usable = usable && prepareForPlayback(buffer, rate);

    juce::AudioBuffer<float> previous;
    {
        const juce::SpinLock::ScopedLockType lock(state->lock);
        // Checked again under the lock because a newer request may have come while the job was
        // rendering or being levelled.
        if (state->generation.load() != generation)
            return; // superseded: publishes nothing
        if (usable)
        {
            // The old buffer moves to a local declared outside the locked block, so its memory is
            // not released while the player is kept out.
            std::swap(previous, state->buffer);
            state->buffer = std::move(buffer);
            state->sourceRate = rate;
            state->position = 0.0;
            state->startGain = 0.0f;
            state->playing = true;
            state->stopped.store(false);
            state->readyGeneration.store(generation);
            state->status.store(ready);
        }
        else
            state->status.store(failed);
    }
    // The previous buffer is freed here, after the lock.
}
