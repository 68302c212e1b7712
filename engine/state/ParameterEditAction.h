#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

// One undoable change of an engine parameter, as the instrument editor's edit
// history records it. Replaying it (undo or redo) sets the parameter inside a
// host gesture while the history's applying mark is raised, so the history's
// watcher does not record the replay as a new step.
//
// Thread contract: message thread (the undo manager's callers). Takes no lock of
// its own; the framework's parameter listener lock is the only one involved.
class ParameterEditAction : public juce::UndoableAction
{
public:
    ParameterEditAction(std::atomic<bool>& applyingMark, juce::AudioProcessorParameter& parameter, float oldValue,
                        float newValue, bool alreadyApplied)
        : applying(applyingMark), parameter(parameter), oldValue(oldValue), newValue(newValue), alreadyApplied(alreadyApplied)
    {
    }

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }
    // Sets a normalised value inside a change gesture with the applying mark raised.
    bool apply(float value);

private:
    std::atomic<bool>& applying;
    juce::AudioProcessorParameter& parameter;
    float oldValue, newValue;
    bool alreadyApplied;
};
