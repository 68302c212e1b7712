#pragma once

#include "main/MainLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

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
        more { "Mais" }, midi { "Mapear MIDI" }, clear { "Limpar map." };
    // Placeholder of the header's audio and MIDI button, which the audio
    // settings work replaces with its own button class.
    juce::TextButton audioMidiPlaceholder;
    juce::TextButton undo, redo, notes;
    juce::ToggleButton inputSwitch { "Entrada de audio (guitarra/mic)" };
    juce::Label statusLabel, brandSubtitle;
    // The "Salvar" button's normal text colour, restored after a failure.
    const juce::Colour savedColour { 0xff5fd08a };

private:
    bool wasRailMode = false;
};
