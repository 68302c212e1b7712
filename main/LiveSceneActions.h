#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The main window's own scene actions beside the live scene panel: prepare
// a new scene in the first empty slot, zero all timbres (after a question)
// and tap the tempo of the active scene. Each button only calls its callback;
// the main window joins them to the scene store.
// Threads: message thread only.
class LiveSceneActions : public juce::Component, private juce::ComponentListener
{
public:
    LiveSceneActions();
    ~LiveSceneActions() override;

    // Shows and hides these actions with the live scene panel they serve.
    void followVisibilityOf(juce::Component& panel);

    std::function<void()> onNewScene, onZeroAll, onTapTempo;

    juce::TextButton& getNewSceneButton() noexcept { return newScene; }
    juce::TextButton& getZeroAllButton() noexcept { return zeroAll; }
    juce::TextButton& getTapTempoButton() noexcept { return tapTempo; }

    // Where the three buttons go in a bounds of the given size: the two
    // short ones side by side over the wide tap area.
    struct Layout
    {
        juce::Rectangle<int> newScene, zeroAll, tapTempo;
    };
    static Layout computeLayout(juce::Rectangle<int> bounds);

    void resized() override;

private:
    void componentVisibilityChanged(juce::Component& c) override { setVisible(c.isVisible()); }

    juce::Component::SafePointer<juce::Component> followed;
    juce::TextButton newScene { "NOVA" }, zeroAll { "ZERAR" }, tapTempo { "TAP TEMPO" };
};
