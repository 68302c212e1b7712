#pragma once

#include "shell/StandInPanel.h"

#include <functional>

// Stand-in of the scenes page (the scenes subsystem is not built yet).
// Thread: message thread.
class ScenesPage : public StandInPanel
{
public:
    ScenesPage() : StandInPanel("Cenas") { setName("ScenesPage"); }
    void setActiveIndex(int index) { activeIndex = index; }

    std::function<bool(int)> onRecall, onCapture;
    std::function<void(int)> onUpdateDetails, onDelete;
    std::function<int()> selectedScene;

    int activeIndex = -1;
};
