#pragma once

#include "shell/StandInPanel.h"

// Stand-in of the plug-in manager window (not built yet).
// Thread: message thread.
class PluginManagerWindow : public juce::DocumentWindow
{
public:
    PluginManagerWindow()
        : juce::DocumentWindow("Plugins", juce::Colour(0xff0a0a0d), juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(false);
        setContentOwned(new StandInPanel("Plugins instalados"), false);
        centreWithSize(640, 420);
    }
    void closeButtonPressed() override { setVisible(false); }
};
