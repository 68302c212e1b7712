#pragma once

#include "midi/MidiRouteKey.h"
#include "midi/MidiTargetRef.h"

#include <juce_core/juce_core.h>

// One row of the mapping catalogue: a command a controller can drive (kind
// 0..6 a parameter, 7..16 an action with its argument), the target it stands
// for, the CC route attached to it (the bound fields) and the binding the
// mapping page shows and edits. Rows are plain values: the page keeps its own
// copy of the list and a row is identified only by its fields.
// Thread: a value type of the message thread.
struct MappingCommand
{
    juce::String label;
    juce::String category;
    juce::String typeText = "CC"; // "CC" or "Nota"
    juce::String deviceText;      // empty: any device
    juce::String controlText;     // "CC n" / "Nota n"; empty: not mapped
    int midiChannel = 1;
    int number = -1;
    int mode = 1; // 1 Absoluto, 2 Relativo, 3 Alternar, 4 Momentaneo
    int kind = 17;
    int argument = -1;

    // The target: slot -1 master, -3 continuous pad, -4 synth pad, 0..3 a graph slot, -2 none.
    int slot = -2;
    int parameterIndex = -1;
    int insert = -1;
    juce::String parameterId;
    juce::String parameterName;
    juce::String pluginId;

    // The stored CC route attached to the row (valid when hasBinding).
    bool hasBinding = false;
    int boundSlot = -2;
    int boundParameterIndex = -1;
    int boundInsert = -1;
    juce::String boundParameterId;
    juce::String boundParameterName;
    juce::String boundPluginId;
    juce::String boundSource;
    juce::String boundSourceName;
    int boundChannel = 0;
    int boundNumber = -1;
    bool boundIsNote = false;

    bool mapped = false;
    bool duplicate = false;
    bool needsRevalidation = false;
    int subIndex = -1;

    // The row's target as a map target identity.
    MidiTargetRef shownTarget() const { return { slot, parameterIndex, insert, parameterName, parameterId, pluginId }; }
    // The attached route's key and stored target.
    MidiRouteKey boundKey() const { return { boundSource, boundChannel, boundNumber, boundIsNote, boundSourceName }; }
    MidiTargetRef boundTarget() const
    {
        return { boundSlot, boundParameterIndex, boundInsert, boundParameterName, boundParameterId, boundPluginId };
    }
    // Attaches a stored route (all bound fields).
    void bind(const MidiRouteKey& key, const MidiTargetRef& target)
    {
        hasBinding = true;
        boundSlot = target.slot;
        boundParameterIndex = target.param;
        boundInsert = target.insert;
        boundParameterId = target.id;
        boundParameterName = target.name;
        boundPluginId = target.pluginId;
        boundSource = key.source;
        boundSourceName = key.sourceName;
        boundChannel = key.channel;
        boundNumber = key.number;
        boundIsNote = key.isNote;
    }
};
