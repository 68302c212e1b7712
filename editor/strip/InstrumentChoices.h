#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class TimbresProcessor;
struct TimbrePickerEntry;

// What a strip's instrument chooser lists: "(vazio)" (id 1), then every entry of
// the sound list the timbre picker shows (the one list, built by its opener)
// except the empty-channel entry and the catalog downloads, in list order, with
// a section heading wherever the entry's group changes. The chooser's items
// carry the ids the picker and the strip share. It also keeps the instrument
// plug-ins offered, which the sound list lists as ids 500000 + k.
// Thread: message thread.
struct InstrumentChoices
{
    juce::Array<juce::PluginDescription> instrumentPlugins;

    // Takes the instrument plug-ins offered (the master column's list of the known instruments).
    void rebuild(const juce::Array<juce::PluginDescription>& instruments);
    // Refills a chooser (no change notification; the selection is kept by id) and
    // notes which engine timbre list it listed.
    void fill(juce::ComboBox& chooser, TimbresProcessor& engine, const std::vector<TimbrePickerEntry>& entries);
    // The engine installed another timbre list since the last fill.
    bool timbreListChanged(TimbresProcessor& engine) const;
    // The chooser id of the instrument plug-in on `channel` (0 when it holds none);
    // 1 when it holds one that is not offered. A plug-in whose load is under way
    // counts before the one the channel still hosts. Library timbres, organs,
    // SoundFonts and stage-keyboard files have the ids the picker's opener gives.
    int pluginId(TimbresProcessor& engine, int channel) const;

private:
    const void* listSeen = nullptr;
    size_t listSizeSeen = 0;
};
