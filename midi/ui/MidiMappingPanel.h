#pragma once

#include "shell/StandInPanel.h"

#include <functional>

// Stand-in of the mapping list panel (not built yet). Thread: message thread.
class MidiMappingPanel : public StandInPanel
{
public:
    MidiMappingPanel() : StandInPanel("Mapeamentos MIDI") {}
    std::function<void(bool)> onLearnSwitch;
    std::function<void()> onScanDevices, onQuickLearn, onImport, onExport, onClear;
};
