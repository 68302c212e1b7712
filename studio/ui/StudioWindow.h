#pragma once

#include "shell/StandInPanel.h"

#include <functional>

namespace tavrelstudio
{
// Stand-in of the camera studio window (not built yet).
// Thread: message thread.
class Window : public juce::DocumentWindow
{
public:
    Window() : juce::DocumentWindow("TavrelCam", juce::Colour(0xff0a0a0d), juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(false);
        setContentOwned(new StandInPanel("TavrelCam"), false);
        centreWithSize(640, 420);
    }
    std::function<void(bool)> onRecordingChanged;
    std::function<void()> onClosed;
    void closeButtonPressed() override
    {
        if (onClosed)
            onClosed();
        setVisible(false);
    }
};
} // namespace tavrelstudio
