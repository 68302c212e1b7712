#pragma once

#include "midi/MappingCommand.h"
#include "shell/StandInPanel.h"

#include <functional>

// Stand-in of the mapping list panel (not built yet). Thread: message thread.
class MidiMappingPanel : public StandInPanel
{
public:
    MidiMappingPanel() : StandInPanel("Mapeamentos MIDI") {}
    std::function<void(bool)> onLearnSwitch;
    std::function<void()> onScanDevices, onQuickLearn, onImport, onExport, onClear;
    // A command picked (learn target), saved or confirmed, and deleted.
    std::function<void(const MappingCommand&)> onSelectCommand, onSaveCommand, onDeleteCommand;

    // Kinds: 0 information, 2 waiting for MIDI, 3 success, 4 warning, 5 error.
    void showToast(const juce::String& text, int kind)
    {
        toastText = text;
        toastKind = kind;
        repaint();
    }
    void showLearnResult(const juce::String& command, int channel, int number, bool isNote, bool saved)
    {
        juce::ignoreUnused(number, isNote);
        resultLine = (saved ? juce::String("Mapeamento salvo: ") : juce::String::fromUTF8("Mapeado nesta sessão: "))
                     + command + juce::String::fromUTF8("  •  Ch ") + juce::String(channel);
        repaint();
    }

    juce::String toastText, resultLine;
    int toastKind = 0;
};
