#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tavrel::engine::detail
{
// Holds a processor's processing suspended for a scope (unless it already was)
// together with the framework's processing lock, so the audio thread never sees
// a change half-done.
// Thread contract: message thread (or the thread that prepares the engine).
class ProcessingSuspension
{
public:
    explicit ProcessingSuspension(juce::AudioProcessor& p) : proc(p), wasSuspended(p.isSuspended())
    {
        if (!wasSuspended)
            proc.suspendProcessing(true);
        proc.getCallbackLock().enter();
    }
    ~ProcessingSuspension()
    {
        proc.getCallbackLock().exit();
        if (!wasSuspended)
            proc.suspendProcessing(false);
    }

private:
    juce::AudioProcessor& proc;
    bool wasSuspended;
    JUCE_DECLARE_NON_COPYABLE(ProcessingSuspension)
};
} // namespace tavrel::engine::detail
