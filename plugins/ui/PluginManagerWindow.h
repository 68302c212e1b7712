#pragma once

#include "plugins/ui/PluginScanPanel.h"

// The plug-in manager's window: the collection with its scan footer
// (PluginScanPanel), sized to the display it opens on.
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
        setResizable(true, true);
        setResizeLimits(640, 420, 1680, 1020);
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        const auto bounds = sizeFor(display != nullptr ? display->userArea : juce::Rectangle<int>(0, 0, 1280, 800));
        centreWithSize(bounds.getWidth(), bounds.getHeight());
    }
    PluginScanPanel& getPanel() { return *static_cast<PluginScanPanel*>(getContentComponent()); }
    void closeButtonPressed() override
    {
        // A running scan is cancelled (the batch then ends as cancelled).
        getPanel().getBatch().cancelOrClose();
        setVisible(false);
    }

    // The window's bounds in a display's user area: inset by 16 (6 on a narrow
    // display), at most 1240 x 790, centred.
    static juce::Rectangle<int> sizeFor(juce::Rectangle<int> userArea)
    {
        const auto area = userArea.reduced(userArea.getWidth() < 960 ? 6 : 16);
        return juce::Rectangle<int>(juce::jmin(1240, area.getWidth()), juce::jmin(790, area.getHeight()))
            .withCentre(area.getCentre());
    }
};
