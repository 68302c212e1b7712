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
    void showMoveStep(const juce::String& name) { setStatus(0, "PASSO 2", "Agora mova um knob ou fader do seu teclado", name); stepName = name; }
    // The play-a-key step for a chosen action.
    void showPlayNoteStep(const juce::String& name)
    {
        setStatus(2, "PASSO 2", juce::String::fromUTF8("Agora toque a tecla — ou aperte o pad / pedal"), name);
        stepName = name;
    }
    void showPickStep()
    {
        setStatus(0, "PASSO 1", juce::String::fromUTF8("CLIQUE no controle que você quer comandar"),
                  juce::String::fromUTF8("Fader, knob ou botão — clique no console para selecionar"));
        stepName = {};
    }
    void setStatus(int kind, const juce::String& title, const juce::String& detail, const juce::String& hint)
    {
        statusKind = kind;
        statusTitle = title;
        statusDetail = detail;
        statusHint = hint;
        repaint();
    }
    void showSignal(const juce::String& line) { signalLine = line; repaint(); }

    juce::String keyboardName, stepName, statusTitle, statusDetail, statusHint, signalLine;
    int statusKind = 0;
    bool keyboardConnected = false;
    int mapCount = 0;
};
