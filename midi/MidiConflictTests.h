#pragma once

#include "midi/MidiMapState.h"

#include <map>
#include <vector>

// Source resolution and the conflict tests that refuse a pair of maps in which
// one control would do two things. They only read.
// Thread: message thread; callers hold the map lock.

// The source id an entry should carry now: its own for internal sources or a
// present input; else the one present input carrying its device name.
juce::String resolveMidiSourceId(const juce::String& sourceId, const juce::String& deviceName,
                                 const std::vector<MidiInputDeviceEntry>& inputs);

// A CC route (not note-triggered) and a CC action with a kind (not
// note-triggered) on the same channel, number and normalised source.
bool findCcRouteCollisions(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                           const std::map<MidiRouteKey, CcActionEntry>& actions);
int countCcRouteCollisions(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                           const std::map<MidiRouteKey, CcActionEntry>& actions);

// A note-triggered CC route whose source|channel|number a note-map entry has.
bool findNoteRouteCollisions(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                             const std::map<MidiRouteKey, MidiAction>& noteMap);
int countNoteRouteCollisions(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                             const std::map<MidiRouteKey, MidiAction>& noteMap);

// An entry without a device name whose source is none of the inputs.
template <typename Value>
bool hasUnresolvableMapEntries(const std::map<MidiRouteKey, Value>& map, const std::vector<MidiInputDeviceEntry>& inputs)
{
    for (const auto& [key, value] : map)
    {
        if (key.sourceName.trim().isNotEmpty())
            continue;
        const auto s = normaliseMidiSourceId(key.source);
        bool present = false;
        for (const auto& in : inputs)
            present = present || normaliseMidiSourceId(in.identifier) == s;
        if (! present)
            return true;
    }
    return false;
}
