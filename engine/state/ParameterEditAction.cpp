#include "engine/state/ParameterEditAction.h"

bool ParameterEditAction::perform()
{
    // The undo manager performs an action when it is added; a recorded user
    // gesture is already in effect then.
    if (alreadyApplied)
    {
        alreadyApplied = false;
        return true;
    }
    return apply(newValue);
}

bool ParameterEditAction::undo() { return apply(oldValue); }

bool ParameterEditAction::apply(float value)
{
    const bool previous = applying.exchange(true);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(value);
    parameter.endChangeGesture();
    applying.store(previous);
    return true;
}
