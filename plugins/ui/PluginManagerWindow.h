#pragma once

#include "plugins/ui/PluginScanPanel.h"

// Stand-in of the plug-in manager window: only the scan part of the manager
// (PluginScanPanel) is built so far.
// Thread: message thread.
class PluginManagerWindow : public juce::DocumentWindow
{
public:
    explicit PluginManagerWindow(PluginScanPanel::Links links)
        : juce::DocumentWindow("Plugins", juce::Colour(0xff0a0a0d), juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(false);
        auto* panel = new PluginScanPanel(std::move(links));
        panel->onClose = [this] { setVisible(false); };
        setContentOwned(panel, false);
        centreWithSize(640, 420);
    }
    PluginScanPanel& getPanel() { return *static_cast<PluginScanPanel*>(getContentComponent()); }
    void closeButtonPressed() override
    {
        // A running scan is cancelled (the batch then ends as cancelled).
        getPanel().getBatch().cancelOrClose();
        setVisible(false);
    }
};
