#pragma once

#include "app/StartupPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The borderless, always-on-top window "TavrelDAW" (820 x 540, centred) that
// holds the startup panel between the update gate and the main window.
// Thread: message thread only.
class StartupWindow : public juce::TopLevelWindow
{
public:
    explicit StartupWindow(juce::Image logo = {});

    StartupPanel& getPanel() noexcept { return panel; }
    void resized() override;

    // A close request from the window manager (the window has no close
    // button of its own) calls this: the user wants the program to end,
    // whatever the panel shows, the first-run choice as much as the short
    // "Abrindo" view of a later start.
    std::function<void()> onCloseRequest;
    void userTriedToCloseWindow() override;

private:
    StartupPanel panel;
    juce::DropShadower shadower { juce::DropShadow(juce::Colours::black.withAlpha(0.5f), 18, { 0, 6 }) };
};
