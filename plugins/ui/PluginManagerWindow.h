#pragma once

#include "plugins/ui/PluginScanPanel.h"

// The plug-in manager's window: the collection with its scan footer
// (PluginScanPanel), a modal dialog sized to the display it opens on. The
// panel's close ends the modal state; whoever entered it deletes the window.
// Escape does not close it (the panel gives Escape its own meaning).
// Thread: message thread.
class PluginManagerWindow : public juce::DialogWindow
{
public:
    explicit PluginManagerWindow(PluginScanPanel::Links links)
        : juce::DialogWindow(juce::String::fromUTF8("Plugins — VST3"), juce::Colour(0xff0a0a0d), false, true)
    {
        setUsingNativeTitleBar(true);
        setTitleBarHeight(0);
        auto* panel = new PluginScanPanel(std::move(links));
        panel->setSize(1240, 760);
        panel->onClose = [this] { finish(); };
        setContentOwned(panel, false);
        setResizable(true, true);
        setResizeLimits(980, 620, 1680, 1020);
    }
    PluginScanPanel& getPanel() { return *static_cast<PluginScanPanel*>(getContentComponent()); }
    void closeButtonPressed() override
    {
        // A running scan is cancelled (the batch then ends as cancelled).
        getPanel().getBatch().cancelOrClose();
        finish();
    }
    // Placed in the user area of the display that holds `around` (the primary one without it).
    void placeFor(const juce::Component* around)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const juce::Displays::Display* display =
            around != nullptr ? displays.getDisplayForRect(around->getScreenBounds()) : nullptr;
        if (display == nullptr)
            display = displays.getPrimaryDisplay();
        setBounds(sizeFor(display != nullptr ? display->userArea : juce::Rectangle<int>(0, 0, 1280, 800)));
    }

    // The window's bounds in a display's user area: inset by 16 (6 on a narrow
    // display), at most 1240 x 790, centred.
    static juce::Rectangle<int> sizeFor(juce::Rectangle<int> userArea)
    {
        const auto area = userArea.reduced(userArea.getWidth() < 960 ? 6 : 16);
        return juce::Rectangle<int>(juce::jmin(1240, area.getWidth()), juce::jmin(790, area.getHeight()))
            .withCentre(area.getCentre());
    }

private:
    bool escapeKeyPressed() override { return false; }
    void finish()
    {
        if (isCurrentlyModal(false))
            exitModalState(0);
        else
            setVisible(false);
    }
};
