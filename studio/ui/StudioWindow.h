#pragma once

#include "studio/ui/StudioPanel.h"

#include <functional>

namespace tavrelstudio
{
// The camera studio's top-level window, "TavrelDAW · TavrelCam". Its content
// scales the studio panel so that the panel's fixed design keeps its
// proportions at any window size. Closing it during a take first finishes the
// take; the window deletes itself once the take has finished without error.
// Thread: message thread.
class Window : public juce::DocumentWindow
{
public:
    Window(std::shared_ptr<PianoVisualState> pianoState, std::shared_ptr<AudioTap> programTap,
           juce::AudioDeviceManager* mainDeviceManager, juce::Component* owner, juce::PropertiesFile* settings);
    ~Window() override;

    void closeButtonPressed() override;
    Panel* getPanel();

    std::function<void(bool)> onRecordingStateChanged;
    std::function<void()> onClosed;
    // How the finished close request deletes the window; by default `delete
    // this`. An owner that holds the window gives its own (it resets its holder).
    std::function<void(Window*)> deleteWindow;

    // Holds the panel and scales it: scale = min(h / 780, w / 1060) within
    // 0.5..1, the panel laid out at the window's size divided by the scale.
    class ScaledPanel : public juce::Component
    {
    public:
        explicit ScaledPanel(std::unique_ptr<Panel> p);
        void resized() override;
        Panel& getPanel() noexcept { return *panel; }
        static float scaleFor(int width, int height) noexcept;

    private:
        std::unique_ptr<Panel> panel;
    };

    // The window's size and limits in a user area (see the constructor).
    struct Placement
    {
        juce::Rectangle<int> bounds;
        int minWidth = 0, minHeight = 0;
    };
    static Placement placementFor(juce::Rectangle<int> userArea) noexcept;

private:
    juce::Component::SafePointer<juce::Component> owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Window)
};
} // namespace tavrelstudio
