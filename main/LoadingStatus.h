#pragma once

#include <juce_core/juce_core.h>

class GraphSlots;

// What the splash's load gate shows while the slot engines finish loading:
// the first engine (in slot order) that is not finished decides.
// Thread: message thread.
struct LoadingStatus
{
    bool loading = false;
    juce::String text;
    float progress = 1.0f;

    static LoadingStatus evaluate(const GraphSlots& slots);
};
