#pragma once

#include "midi/MidiMapState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <set>

// True when one map has an entry that uses the control: same channel, number
// and isNote, and the same normalised source or the same trimmed non-empty
// device name (any case).
template <typename Value>
bool mapHasMidiControl(const std::map<MidiRouteKey, Value>& map, const juce::String& source,
                       const juce::String& deviceName, int channel, int number, bool isNote)
{
    const auto s = normaliseMidiSourceId(source);
    const auto name = deviceName.trim();
    for (const auto& [key, value] : map)
    {
        if (key.channel != channel || key.number != number || key.isNote != isNote)
            continue;
        if (normaliseMidiSourceId(key.source) == s)
            return true;
        const auto entryName = key.sourceName.trim();
        if (name.isNotEmpty() && entryName.isNotEmpty() && entryName.equalsIgnoreCase(name))
            return true;
    }
    return false;
}

// Neither the CC route map nor the CC action map uses the control.
bool isMidiControlFree(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                       const std::map<MidiRouteKey, CcActionEntry>& actions, const juce::String& source,
                       const juce::String& deviceName, int channel, int number, bool isNote);

// The built-in starting profile for keyboards of four known brands: CC 7 on
// channel 1 drives the master level and CC 1 the first engine channel's reverb
// send, each only where the control is still free, offered once per source in
// a run and once per device name for good ("midiProfilesOffered").
// Thread: message thread; takes the map lock only around the map changes.
class ControllerProfiles
{
public:
    // The first engine channel's reverb send: its index in the engine's
    // parameter list, name, id, and the identity of graph slot 0.
    struct EngineReverbTarget
    {
        int parameterIndex = -1;
        juce::String name, id, slotPluginId;
    };

    struct Hooks
    {
        std::function<void(const juce::String&)> log;
        std::function<bool()> startupMapSnapshotTaken;
        // ccMapProtected, ccMapReadFailed or conflictDetected.
        std::function<bool()> mapsSuspended;
        std::function<void()> beginMapMutation, endMapMutation;
        // The master exists with at least one parameter.
        std::function<bool()> hasMasterTarget;
        // False without an engine or its channel-1 reverb send.
        std::function<bool(EngineReverbTarget&)> engineReverbTarget;
        // Writes the CC map file (no empty map, no conflict); false when it did not.
        std::function<bool()> saveCcMap;
        std::function<void()> wakeAsyncUpdate;
        std::function<void()> refreshMappingCommands;
    };

    ControllerProfiles(MidiMapState& state, juce::PropertiesFile* settings, Hooks hooks);

    // The brand a device name belongs to, or empty.
    static juce::String brandFor(const juce::String& deviceName);

    void applyControllerProfile(const MidiInputDeviceEntry& input);
    void recordControllerProfileOffered(const juce::String& source, const juce::String& deviceName);

    const std::set<juce::String>& getOfferedSources() const noexcept { return profileOfferedSources; }

private:
    void log(const juce::String& line) const;
    juce::StringArray offeredNames() const;

    MidiMapState& state;
    juce::PropertiesFile* settings;
    Hooks hooks;
    std::set<juce::String> profileOfferedSources;
};
