#pragma once

#include "shell/StandInPanel.h"

#include <functional>

// Stand-in of the About panel (its subsystem is not built yet); a click
// anywhere asks to close it. Thread: message thread.
class AboutPanel : public StandInPanel
{
public:
    AboutPanel() : StandInPanel("Sobre o TavrelDAW") { setSize(520, 360); }
    std::function<void()> onClose;
    void mouseUp(const juce::MouseEvent&) override { if (onClose) onClose(); }
};
