#pragma once

#include "shell/StandInPanel.h"

#include <functional>

// Stand-in of the scene buttons under the header (the scenes subsystem is
// not built yet), with the callbacks the main window wires.
// Thread: message thread.
class LiveScenePanel : public StandInPanel
{
public:
    LiveScenePanel() : StandInPanel("Cenas ao vivo") {}
    void setActiveIndex(int index) { activeIndex = index; repaint(); }

    std::function<bool(int)> onRecall, onCapture;
    std::function<void(int, const juce::String&)> onRename;
    std::function<void(int)> onDelete;
    std::function<void(int activeIndex)> onScenesChanged;

    int activeIndex = -1;
};
