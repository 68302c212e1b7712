#pragma once

#include "midi/MappingCommand.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <vector>

class LearnTargetResolver;
class MidiMapState;
class TimbresProcessor;

// The first text with surrounding white space removed when that is not
// empty, else the second trimmed.
juce::String firstNonEmpty(const juce::String& first, const juce::String& second);

// The mapping page's command catalogue: every command a controller can drive,
// one row each, in a fixed order (channel faders, pads, sends, channel strips,
// master, macros, scenes, transport, commands, inserts, the stage-keyboard
// panel), each with the stored mapping that drives it, then one row for every
// stored CC route no row shows (plug-in parameters, pending and legacy maps),
// so that no mapping is ever out of the user's sight. Built from scratch on
// each call; nothing of it is kept.
// Thread: message thread. Locks: the map lock (mapDataLock) is held only for
// the short reads of the maps and the known inputs; the resolver takes its own.
class MappingCatalogue
{
public:
    // What the catalogue reads; every pointer may be null.
    struct Sources
    {
        LearnTargetResolver* resolver = nullptr; // owners (master, pads, slots, inserts) and their ids
        MidiMapState* maps = nullptr;            // routes, note map, CC actions, known inputs
        TimbresProcessor* engine = nullptr;      // the first instrument engine of the graph
        int engineSlot = -1;                     // its graph slot 0..3, -1 none
        std::array<juce::String, 10> sceneNames;
        juce::Array<juce::MidiDeviceInfo> devices; // the available MIDI inputs
        std::function<bool(const juce::String& identifier)> isInputEnabled;
        std::function<juce::String(const juce::String&)> prettyDeviceName;
    };

    std::vector<MappingCommand> commands;
    juce::String deviceName; // display name of the first enabled input
    bool deviceConnected = false;
    int mappingCount = 0;

    static MappingCatalogue build(const Sources& sources);

    // The name of the known input a stored "midi:" source id designates, or empty.
    static juce::String midiInputNameForSource(MidiMapState& maps, const juce::String& sourceId);
};
