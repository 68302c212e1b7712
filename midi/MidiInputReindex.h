#pragma once

#include "midi/MidiInputDevices.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// Keeps the set of open MIDI inputs in step with the inputs the system offers:
// opens every input the player can play on (also those plugged in after
// start), closes vanished ones, keeps a Launchkey's DAW port closed while the
// Launchkey surface owns it, publishes the input list for the maps, starts the
// maps' re-key when the identifiers changed and offers controller profiles.
// The housekeeping tick retries with a back-off while an input stays closed.
// Thread: message thread only (the hooks are called on it too).
class MidiInputReindex
{
public:
    struct Hooks
    {
        std::function<void(const juce::String&)> log;
        // The live view's warning line.
        std::function<void(const juce::String&)> showLiveWarning;
        std::function<bool()> launchkeyMappingEnabled;
        std::function<bool()> startupMapSnapshotTaken;
        // Replaces the maps' input list (under the map lock).
        std::function<void(const std::vector<MidiInputDeviceEntry>&)> publishInputList;
        // Re-keys the maps for these inputs: true done, false retry later.
        std::function<bool(const std::vector<MidiInputDeviceEntry>&)> rekeyMaps;
        // Drops the held pedal entries of sources not in the list (under the map lock).
        std::function<void(const juce::StringArray& keptSourceIds)> dropHeldEntriesOfVanishedSources;
        std::function<void(const MidiInputDeviceEntry&)> applyControllerProfile;
        // The transport reset that keeps the pads.
        std::function<void()> resetMidiTransportKeepingPads;
        std::function<void()> publishNoteMapToPad;
    };

    MidiInputReindex(MidiInputDevices& devices, Hooks hooks);

    // The whole scan: open, close, publish, re-key, profiles.
    void reindex();

    // The housekeeping rule, run at most every 2000 ms of nowMs: a changed
    // identifier list re-indexes at once (true is returned: the device list
    // changed); a closed playable input or a pending re-key re-indexes with a
    // back-off of 2000 ms doubling to 64000 ms.
    // Before that rule, on every call: while the DAW-port filter is active
    // for the cached list, every enabled Launchkey DAW port is closed.
    bool tick(std::uint32_t nowMs, const std::vector<MidiInputDeviceEntry>& cachedInputs);

    // A Launchkey's DAW port: "Launchkey" and one of "MIDIIN2", "MIDIOUT2",
    // "DAW" or "Port 2", in any case.
    static bool isLaunchkeyDawPortName(const juce::String& name);
    // 1: filter the DAW ports; 256: the filter would silence every input; 0: off.
    static int dawPortFilterMode(bool enabled, int inputs, int dawPorts);

    // The consecutive postponed re-keys, counted for the whole process.
    static int rekeyFailureCount();
    static void resetRekeyFailureCount();

    const juce::StringArray& getEnabledInputIds() const noexcept { return enabledMidiInputIds; }
    const juce::StringArray& getInputIdsAtLastScan() const noexcept { return midiInputIdsAtLastScan; }
    const juce::StringArray& getRekeyBaseline() const noexcept { return midiRekeyBaseline; }
    const std::map<juce::String, int>& getOpenFailures() const noexcept { return midiInputOpenFailures; }
    juce::String identifierForName(const juce::String& name) const;
    std::uint32_t getRetryIntervalMs() const noexcept { return retryIntervalMs; }

private:
    static juce::StringArray identifiersOf(const std::vector<MidiInputDeviceEntry>& inputs);
    bool rekeyPending(const juce::StringArray& ids) const;
    void log(const juce::String& line) const;
    // One input's line: its name, identifier and what became of it.
    void logInput(const MidiInputDeviceEntry& in, const juce::String& status) const;

    MidiInputDevices& devices;
    Hooks hooks;
    juce::StringArray midiInputIdsAtLastScan;
    juce::StringArray midiRekeyBaseline;
    juce::StringArray enabledMidiInputIds;
    std::map<juce::String, int> midiInputOpenFailures;
    std::map<juce::String, juce::String> midiInputIdByName;

    bool ruleEverRan = false;
    std::uint32_t lastRuleMs = 0;
    std::uint32_t lastRetryMs = 0;
    std::uint32_t retryIntervalMs = 0;
};
