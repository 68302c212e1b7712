#pragma once

#include <juce_core/juce_core.h>

// What a control drives: a parameter of the master (slot -1), the continuous
// pad (-3), the pad synth (-4), a graph slot's processor (0..3) or one of the
// instrument engine's insert plug-ins (insert 0..57). Slot -2 is no target.
// A target is found again by its processor id and the parameter's id or name,
// never by the stored index alone.
struct MidiTargetRef
{
    int slot = -2;
    int param = -1;
    int insert = -1;
    juce::String name;
    juce::String id;
    juce::String pluginId;

    static MidiTargetRef empty() { return {}; }

    // All six fields equal.
    bool equals(const MidiTargetRef& other) const noexcept;
    // Identity for learn and edits (processor, slot, insert, then id or name).
    bool sameTarget(const MidiTargetRef& other) const noexcept;
};
