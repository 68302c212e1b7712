#pragma once

#include "engine/detail/ProcessingLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tavrel::engine::detail
{
// Holds a processor's processing suspended for a scope (unless it already was)
// together with the framework's processing lock, so the audio thread never sees
// a change half-done. The lock is taken as ProcessingLock takes it: a lock
// held for good by an audio thread parked in a given-up plug-in call is gone
// on without (and the processor is then left as it is: suspending it would
// take that lock too).
// Thread contract: message thread (or the thread that prepares the engine).
class ProcessingSuspension
{
public:
    explicit ProcessingSuspension(juce::AudioProcessor& p) : proc(p), lock(p.getCallbackLock())
    {
        // Suspending takes the same (recursive) lock, already ours here.
        wasSuspended = !lock.isHeld() || proc.isSuspended();
        if (!wasSuspended)
            proc.suspendProcessing(true);
    }
    ~ProcessingSuspension()
    {
        if (!wasSuspended)
            proc.suspendProcessing(false);
    }

    // Sets the processor's suspension without keeping the lock for a scope
    // (the audio thread then plays silence rather than waiting); left as it
    // is when the lock belongs to a parked thread.
    static void setSuspended(juce::AudioProcessor& p, bool suspended)
    {
        const ProcessingLock lock(p);
        if (lock.isHeld())
            p.suspendProcessing(suspended);
    }

private:
    juce::AudioProcessor& proc;
    ProcessingLock lock;
    bool wasSuspended = true;
    JUCE_DECLARE_NON_COPYABLE(ProcessingSuspension)
};
} // namespace tavrel::engine::detail
