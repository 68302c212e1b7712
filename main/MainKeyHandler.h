#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The keys the main window answers on stage: "1" to "8" recall scenes, the
// arrows step through the used scenes, Escape concludes learning, closes the
// About panel or stops the pads and recentres MIDI, Space toggles the
// continuous pad. Nothing is handled while a text editor has the focus, and
// only Escape while the visual learn mode is open.
// Thread: message thread.
class MainKeyHandler
{
public:
    struct Actions
    {
        virtual ~Actions() = default;
        virtual bool isVisualLearnOpen() const = 0;
        virtual bool isLearnButtonDown() const = 0;
        virtual void concludeLearn() = 0;
        virtual void recallSceneShortcut(int sceneIndex) = 0; // 0..7
        virtual void stepScene(int direction) = 0;            // -1 previous, +1 next
        virtual bool isAboutOpen() const = 0;
        virtual void closeAbout() = 0;
        virtual void escapeStop() = 0;
        virtual void toggleContinuousPad() = 0;
    };

    explicit MainKeyHandler(Actions& a) : actions(a) {}

    // True when the key was used.
    bool keyPressed(const juce::KeyPress& key, const juce::Component* focused);

private:
    Actions& actions;
};
