/*
 * Builds the startup window around its panel and passes close requests on to whoever set the
 * callback.
 */
#include "app/StartupWindow.h"

StartupWindow::StartupWindow(juce::Image logo) : juce::TopLevelWindow("TavrelDAW", true), panel(std::move(logo))
{
    setOpaque(true);
    setAlwaysOnTop(true);
    addAndMakeVisible(panel);
    // Triggers resized(), so the panel has its bounds before the window is shown.
    centreWithSize(820, 540);
    shadower.setOwner(this);
    setVisible(true);
    toFront(true);
}

void StartupWindow::resized()
{
    auto area = getLocalBounds();
    // With no display found, the panel fills the whole window.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds()))
        area = display->safeAreaInsets.subtractedFrom(area);
    panel.setBounds(area);
}

void StartupWindow::userTriedToCloseWindow()
{
    if (onCloseRequest)
        onCloseRequest();
}
