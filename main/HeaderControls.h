#pragma once

#include "main/AudioPageLink.h"
#include "main/MainLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The header's buttons and labels, created and styled as the main window
// shows them at start (texts, identifiers, tooltips, colours, toggles). The
// main component adds them, places them with the layout and wires their clicks.
// Thread: message thread.
class HeaderControls
{
public:
    HeaderControls();

    // Adds every control to the parent, visible or hidden as at start.
    void addTo(juce::Component& parent);
    // Texts by window mode, bounds and visibility from a layout.
    void apply(const mainlayout::Result& layout, bool learnMode, bool visualLearnMode);
    // The button of a navigation place.
    juce::Button& navButton(mainlayout::NavButton which);

    juce::TextButton live { "Live" }, liveCam { "Live Cam" }, libraries { "Bibliotecas" }, plugins { "Plugins" },
        pad { "Pad" }, save { "Salvar" }, brevox { "Brevox" }, scenes { "Instrumentos" }, stage { "Stage" },
        more { "Mais" }, midi { "Mapear MIDI" }, clear { "Limpar map." }, mappings { "Mapeamentos" };
    // The header's audio and MIDI button: a plain one until the application
    // shell hands over its own (setAudioMidiButton).
    AudioMidiButtonBase& audioMidi() const noexcept { return *audioMidiButton; }
    // Takes the place (parent, click action, active state) of the current button.
    void setAudioMidiButton(std::unique_ptr<AudioMidiButtonBase> button);
    juce::TextButton undo, redo, notes;
    // The audio input switch: owned here, shown only as a child of the open
    // audio page (addTo leaves it without a parent).
    juce::ToggleButton inputSwitch { "Entrada de audio (guitarra/mic)" };
    juce::Label statusLabel, brandSubtitle;
    // The brand picture and the mark derived from it, which the header paints;
    // both empty when there is no picture.
    juce::Image brandSource, brandMark;
    // The "Salvar" button's normal text colour, restored after a failure.
    const juce::Colour savedColour { 0xff5fd08a };

private:
    std::unique_ptr<AudioMidiButtonBase> audioMidiButton;
    bool wasRailMode = false;
};
