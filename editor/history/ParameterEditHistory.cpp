#include "editor/history/ParameterEditHistory.h"

#include <cmath>

// Listens to one parameter and turns each of its completed gestures into an edit.
class ParameterEditHistory::Watch : public juce::AudioProcessorParameter::Listener
{
public:
    Watch(ParameterEditHistory& owner, juce::AudioProcessorParameter& p) : history(owner), parameter(p)
    {
        parameter.addListener(this);
    }
    ~Watch() override { parameter.removeListener(this); }

    // Values without a gesture are not edits.
    void parameterValueChanged(int, float) override {}

    // Called with the parameter's listener lock held, on whatever thread made the
    // gesture: only the message thread's gestures are the player's.
    void parameterGestureChanged(int, bool starting) override
    {
        if (!juce::MessageManager::existsAndIsCurrentThread() || history.applying.load())
            return;
        if (starting)
        {
            gestureStartValue = parameter.getValue();
            inGesture = true;
            return;
        }
        if (!inGesture)
            return;
        inGesture = false;
        const float v = parameter.getValue();
        if (!std::isfinite(v) || std::abs(v - gestureStartValue) < kMinimumChange)
            return; // a click and release without movement, or nothing usable
        history.record(parameter, gestureStartValue, v);
    }

private:
    ParameterEditHistory& history;
    juce::AudioProcessorParameter& parameter;
    float gestureStartValue = 0.0f;
    bool inGesture = false;
};

ParameterEditHistory::ParameterEditHistory() = default;

std::unique_ptr<ParameterEditHistory>
ParameterEditHistory::attach(const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    std::unique_ptr<ParameterEditHistory> history(new ParameterEditHistory());
    history->watches.reserve((size_t) parameters.size());
    for (auto* p : parameters)
        if (p != nullptr)
            history->watches.push_back(std::make_unique<Watch>(*history, *p));
    return history;
}

ParameterEditHistory::~ParameterEditHistory()
{
    // Stop listening before the recorded edits go, while the parameters still exist.
    watches.clear();
}

void ParameterEditHistory::record(juce::AudioProcessorParameter& parameter, float oldValue, float newValue)
{
    undoManager.beginNewTransaction(parameter.getName(kMaxNameLength).substring(0, kMaxNameLength));
    // The gesture already set the value: the edit's first perform leaves it alone.
    undoManager.perform(new Edit(applying, parameter, oldValue, newValue, true));
}

void ParameterEditHistory::undo()
{
    undoManager.undo();
}
void ParameterEditHistory::redo()
{
    undoManager.redo();
}
void ParameterEditHistory::clear()
{
    undoManager.clearUndoHistory();
}
bool ParameterEditHistory::canUndo() const
{
    return undoManager.canUndo();
}
bool ParameterEditHistory::canRedo() const
{
    return undoManager.canRedo();
}
juce::String ParameterEditHistory::getUndoDescription() const
{
    return undoManager.getUndoDescription();
}
juce::String ParameterEditHistory::getRedoDescription() const
{
    return undoManager.getRedoDescription();
}
