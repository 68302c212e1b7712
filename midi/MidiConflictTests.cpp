/*
 * Matches a stored source id to a present input and counts the controls that two maps would both
 * claim. Each counter normalises sources on both sides before comparing them, and each find
 * function only asks whether its counter is above zero.
 */
#include "midi/MidiConflictTests.h"

#include <set>

juce::String resolveMidiSourceId(const juce::String& sourceId, const juce::String& deviceName,
                                 const std::vector<MidiInputDeviceEntry>& inputs)
{
    const auto s = normaliseMidiSourceId(sourceId);
    if (s.startsWith("tavreldaw:"))
        return s;
    // A present identifier wins over the device name, even when that name now belongs to another
    // input.
    for (const auto& in : inputs)
        if (normaliseMidiSourceId(in.identifier) == s)
            return s;
    const auto name = deviceName.trim();
    if (name.isNotEmpty())
    {
        // The name decides only when exactly one input carries it: with two keyboards both named
        // "Keys", count ends at 2 and the unresolved id is returned instead of a guess.
        const MidiInputDeviceEntry* carrier = nullptr;
        int count = 0;
        for (const auto& in : inputs)
            if (in.name.trim().equalsIgnoreCase(name))
            {
                carrier = &in;
                ++count;
            }
        if (count == 1)
            return normaliseMidiSourceId(carrier->identifier);
    }
    return s;
}

int countCcRouteCollisions(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                           const std::map<MidiRouteKey, CcActionEntry>& actions)
{
    int count = 0;
    for (const auto& [rk, target] : routes)
    {
        if (rk.isNote)
            continue;
        const auto rs = normaliseMidiSourceId(rk.source);
        // A lookup by key would miss sources that differ until normalised, so every pair is
        // compared and each colliding pair counts.
        for (const auto& [ak, entry] : actions)
            if (! ak.isNote && entry.action.kind() != 0 && ak.channel == rk.channel && ak.number == rk.number
                && normaliseMidiSourceId(ak.source) == rs)
                ++count;
    }
    return count;
}

bool findCcRouteCollisions(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                           const std::map<MidiRouteKey, CcActionEntry>& actions)
{
    return countCcRouteCollisions(routes, actions) > 0;
}

int countNoteRouteCollisions(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                             const std::map<MidiRouteKey, MidiAction>& noteMap)
{
    // Entries that normalise alike fold into one key, so the result counts routes, not pairs.
    std::set<juce::String> keys;
    for (const auto& [k, action] : noteMap)
        keys.insert(normaliseMidiSourceId(k.source) + "|" + juce::String(k.channel) + "|" + juce::String(k.number));
    int count = 0;
    for (const auto& [rk, target] : routes)
        if (rk.isNote
            && keys.count(normaliseMidiSourceId(rk.source) + "|" + juce::String(rk.channel) + "|"
                          + juce::String(rk.number))
                   != 0)
            ++count;
    return count;
}

bool findNoteRouteCollisions(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                             const std::map<MidiRouteKey, MidiAction>& noteMap)
{
    return countNoteRouteCollisions(routes, noteMap) > 0;
}
