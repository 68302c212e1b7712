#pragma once

#include "shell/StandInPanel.h"

#include <functional>

class PadSynthProcessor;

// Stand-in of the pad editor page (the pad panels are not built yet).
// Thread: message thread.
class PadEditorPanel : public StandInPanel
{
public:
    explicit PadEditorPanel(PadSynthProcessor* p) : StandInPanel("Editor de Pad"), synth(p) {}
    std::function<void()> onClose, onOpenPad, onStateChanged;

private:
    PadSynthProcessor* synth;
};
