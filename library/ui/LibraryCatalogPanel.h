#pragma once

#include "shell/StandInPanel.h"

#include <functional>

// Stand-in of the library catalogue overlay (not built yet); Esc or a click
// asks to close it. Thread: message thread.
class LibraryCatalogPanel : public StandInPanel
{
public:
    LibraryCatalogPanel() : StandInPanel("Bibliotecas") { setWantsKeyboardFocus(true); }
    std::function<void()> onClose, onLibrariesChanged;
    void mouseUp(const juce::MouseEvent&) override { if (onClose) onClose(); }
    bool keyPressed(const juce::KeyPress& key) override
    {
        if (key != juce::KeyPress::escapeKey)
            return false;
        if (onClose)
            onClose();
        return true;
    }
};
