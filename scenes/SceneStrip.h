#pragma once

#include "shell/StandInPanel.h"

#include <functional>

// Stand-in of the strip of scene shortcuts in the console band.
// Thread: message thread.
class SceneStrip : public StandInPanel
{
public:
    SceneStrip() : StandInPanel("Cenas 1-10") {}
    std::function<void(int)> onRecall;
    std::function<void()> onOpenScenes;
    void mouseUp(const juce::MouseEvent&) override { if (onOpenScenes) onOpenScenes(); }
};
