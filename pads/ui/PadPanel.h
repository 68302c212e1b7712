#pragma once

#include "shell/StandInPanel.h"

#include <functional>

class PadProcessor;

// Stand-in of the continuous pad's window (the pad panels are not built yet).
// Thread: message thread.
class PadPanel : public StandInPanel
{
public:
    explicit PadPanel(PadProcessor* p) : StandInPanel(juce::String::fromUTF8("Pad Contínuo")), pad(p) {}
    void refreshFromEngine() { repaint(); }
    bool userMoved = false;

    std::function<void()> onClosed, onStateChanged, onStateChangedToo;
    std::function<void(int tone, bool latched)> onToneCcLatch;
    std::function<void(int tone)> onLearnToneKey, onLearnFromToneMenu;

private:
    PadProcessor* pad;
};
