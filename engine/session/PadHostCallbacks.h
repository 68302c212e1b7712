#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What the stage-keyboard session may ask of the host's continuous pads when
// SYNTH A has no channel of its own: whether a pad is there and playing, its
// level, and switching it and setting its level. Any call may be missing.
//
// Thread contract: message thread.
struct PadHostCallbacks
{
    std::function<bool()> padAvailable;
    std::function<bool()> padActive;
    std::function<int()> padLevel;          // 0..127
    std::function<void(int)> setPadLevel;   // 0..127
    std::function<void(bool)> setPadActive;
    // The pad's name as the host shows it (the panel names SYNTH A after it).
    std::function<juce::String()> padDisplayName;
};
