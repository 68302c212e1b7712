#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TimbresProcessor;
struct EngineSoundChoices;

// What a strip's instrument chooser lists, by the chooser's ids, in the order of
// the sound list: the empty channel (1), the organ engine's models (400000 + m)
// and the SoundFonts with their import action (450000 + k, 459999) of the one
// list the timbre picker reads too (`EngineSoundChoices`), the known instrument
// plug-ins (500000 + k) and the engine's library timbres (2 + i). The full sound
// list with its sections is the timbre picker's; the chooser's items carry the
// ids the picker and the strip share.
// Thread: message thread.
struct InstrumentChoices
{
    juce::Array<juce::PluginDescription> instrumentPlugins;

    // Takes the instrument plug-ins offered (the master column's list of the known instruments).
    void rebuild(const juce::Array<juce::PluginDescription>& instruments);
    // Refills a chooser (no change notification; the selection is kept by id) and
    // notes which engine timbre list it listed.
    void fill(juce::ComboBox& chooser, TimbresProcessor& engine, const EngineSoundChoices& sounds);
    // The engine installed another timbre list since the last fill.
    bool timbreListChanged(TimbresProcessor& engine) const;
    // The chooser id of the instrument plug-in on `channel` (0 when it holds none
    // or one not listed). Library timbres, organs and SoundFonts have the timbre
    // picker's ids, which the picker's opener gives.
    int pluginId(TimbresProcessor& engine, int channel) const;

private:
    const void* listSeen = nullptr;
    size_t listSizeSeen = 0;
};
