#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The start-up splash: logo, status line and progress bar, 460 x 400,
// centred, always on top, shown at once. The load gate drives its status and
// progress. Thread: message thread only.
class SplashWindow : public juce::TopLevelWindow
{
public:
    SplashWindow();

    void setStatusText(const juce::String& text);
    const juce::String& getStatusText() const noexcept { return statusText; }
    void setProgress(float newProgress);
    float getProgress() const noexcept { return progress; }

    void paint(juce::Graphics& g) override;

    // A close request from the window manager (the splash has no close
    // button of its own) calls this; start-up is then abandoned.
    std::function<void()> onCloseRequest;
    void userTriedToCloseWindow() override;

    // The program's round logo, drawn once and kept.
    static juce::Image createLogo(int size);

private:
    juce::Image logo;
    juce::String statusText { "Iniciando..." };
    float progress = 0.04f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SplashWindow)
};
