#pragma once

#include "shell/StandInPanel.h"

// Stand-in of the learn steps shown in the bar while mapping MIDI (the
// mapping panels are not built yet). Thread: message thread.
class MidiLearnPanel : public StandInPanel
{
public:
    MidiLearnPanel() : StandInPanel("Mapear MIDI: toque um controle da tela e mova o controlador") {}
    void setDeviceLine(const juce::String& keyboard, bool connected, int maps)
    {
        keyboardName = keyboard;
        keyboardConnected = connected;
        mapCount = maps;
    }
    // The move-control step for a chosen target.
    void showMoveStep(const juce::String& name) { stepName = name; repaint(); }

    juce::String keyboardName, stepName;
    bool keyboardConnected = false;
    int mapCount = 0;
};
