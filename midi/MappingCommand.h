#pragma once

#include "midi/MidiRouteKey.h"
#include "midi/MidiTargetRef.h"

#include <juce_core/juce_core.h>

// One row of the mapping catalogue as the mapping panel passes it to
// selection, editing and deletion: what the command drives (type 0..6 a
// parameter, 7..16 an action, with its argument), the target and mapping the
// panel showed, and the fields of its detail editor.
// Thread: a value type of the message thread.
struct MappingCommand
{
    juce::String label;
    int type = 0;
    int argument = -1;

    MidiTargetRef shownTarget;   // slot, param, insert, name, id, node id (pluginId)
    bool showsMapping = false;
    MidiRouteKey mappingKey;     // source, channel, number, isNote; sourceName = device name
    MidiTargetRef storedTarget;

    // Detail editor.
    juce::String deviceText;
    int channel = 1;
    int number = 0;
    juce::String kindText;       // "Nota" or "CC"
    int modeValue = 1;           // 1 Absoluto, 2 Relativo, 3 Alternar, 4 Momentaneo
    bool revalidate = false;
};
