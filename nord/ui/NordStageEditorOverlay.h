#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TimbresProcessor;

// The stage-keyboard editor over one engine channel, as the instrument editor
// owns it. This is the overlay's outer shape only: it opens over the editor,
// shows the channel and the program it plays, and asks its owner to close on
// its close button or Escape, as the full panel will. The panel canvas, the
// pedals and the program list come with the panel itself.
// Thread: message thread.
class NordStageEditorOverlay : public juce::Component
{
public:
    NordStageEditorOverlay(TimbresProcessor& engine, int channel);
    ~NordStageEditorOverlay() override;

    // Asks the owner to close the overlay (close button, Escape).
    std::function<void()> onClose;
    // Asks the owner for the stage-keyboard file chooser of a channel.
    std::function<void(int channel)> onImportRequested;
    // The shown program, its name or its section routing changed.
    std::function<void()> onProgramChanged;
    // Program memory or the stage-keyboard files changed.
    std::function<void()> onLibraryChanged;

    int getChannel() const noexcept { return channel; }
    // While set, mapped panel controls are ignored.
    bool locked = false;

    // Stops timers and drops pending callbacks before the owner removes it.
    void stopForClose();
    bool isClosing() const noexcept { return closing; }

    void paint(juce::Graphics&) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&) override;

private:
    TimbresProcessor& engine;
    const int channel;
    bool closing = false;
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NordStageEditorOverlay)
};
