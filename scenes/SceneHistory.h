#pragma once

#include "scenes/SceneRecords.h"

#include <vector>

// Undo and redo of the scene list (slots and setlist, not the sound), in
// memory only: at most 50 steps, each compared by its XML text.
// Threads: message thread.
struct SceneHistoryStep
{
    SceneSlots slots {};
    SceneSetlist setlist;
    int active = -1;
    int prepared = -1;
    juce::String text;
};

class SceneHistory
{
public:
    static constexpr int maxSteps = 50;

    // The serialised form two states are compared by.
    static juce::String serialise(const SceneSlots& slots, const SceneSetlist& setlist);

    // Records a step when the state differs from the step at the position
    // (nothing while a step is being applied). True when a step was added.
    bool push(const SceneSlots& slots, const SceneSetlist& setlist, int active, int prepared);
    // The step to apply after moving back or forward, or null at either end.
    const SceneHistoryStep* stepBack();
    const SceneHistoryStep* stepForward();

    bool canUndo() const noexcept { return position > 0; }
    bool canRedo() const noexcept { return position >= 0 && position + 1 < (int) steps.size(); }
    int size() const noexcept { return (int) steps.size(); }
    int getPosition() const noexcept { return position; }
    bool restoring = false;

private:
    std::vector<SceneHistoryStep> steps;
    int position = -1;
};
