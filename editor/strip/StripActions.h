#pragma once

#include "editor/strip/ChannelStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class TimbresProcessor;

// The operations behind a channel strip's controls: choosing the channel's
// sound (library timbre, internal organ, SoundFont, stage-keyboard file or
// bundle entry, instrument plug-in), its MIDI input, MIDI channel and key zone, the knob
// page, the power button's text, the fader's readout and the strip meter's
// sources. It acts on the engine through its loaders, parameters and locked
// operations; what it needs of the editor comes through `Host`.
// Thread: message thread; the meter sources read the audio thread's peaks by
// atomic exchange.
class StripActions
{
public:
    using ChannelStrip = tavrel::editor::ChannelStrip;

    // Ids of the instrument chooser's items.
    static constexpr int emptyId = 1, libraryBaseId = 2, organBaseId = 400000, soundFontBaseId = 450000,
                         soundFontImportId = 459999, nordBaseId = 460000, nordImportId = 469999, pluginBaseId = 500000,
                         headerBaseId = 800000;

    struct Host
    {
        std::function<void(int channel)> select;
        std::function<void()> refreshChannelStrips;
        std::function<void(int channel)> closeChannelOverlays; // plug-in window, organ and stage-keyboard editors
        std::function<void(int channel)> openChannelEditor;
        std::function<void(int channel)> openOrganEditor;
        std::function<void(int channel)> openSoundFontImport;
        std::function<void(int channel)> openNordImport;
        std::function<void(int channel)> openTimbrePicker;
        // The lists the chooser ids index.
        std::function<juce::Array<juce::File>()> soundFontFiles;
        std::function<juce::Array<juce::PluginDescription>()> instrumentPlugins;
        // Loads stage-keyboard entry id (460000 + k) of the sound list on a channel.
        std::function<bool(int channel, int id)> loadNordFile;
        // The editor's alive flag, captured by load completions.
        std::shared_ptr<std::atomic<bool>> alive;
    };

    StripActions(TimbresProcessor& engine, Host host);

    void applyInstrumentChoice(int channel, int id);
    void applyMidiInputChoice(ChannelStrip& strip);
    void applyMidiChannelChoice(int channel, int selectedId);
    void applyZoneChoice(int channel, int selectedId);
    // Shows the knobs of the strip's current page (and the EQ button's text).
    void updateStripControlPage(ChannelStrip& strip, bool wideMixerLayout);
    void toggleStripEqPage(ChannelStrip& strip, bool wideMixerLayout);
    void openSourceEditorOrChooser(int channel);
    static void updatePowerButtonText(ChannelStrip& strip);
    static void updateChannelGainLabel(ChannelStrip& strip);

    // The strip meter's sources for `channel`.
    float meterLevel(ChannelStrip& strip, int meterChannel);
    bool meterActivity(ChannelStrip& strip);

    // A channel holds a sound for the editor: its loaded bit or a hosted instrument.
    bool hasSound(int channel) const;

    // The key range of each zone preset id 1..7 (low, high).
    static juce::Range<int> zoneRange(int id);

private:
    TimbresProcessor& engine;
    Host host;
};
