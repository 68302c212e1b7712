#pragma once

#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TimbresProcessor;

// The stage-keyboard editor over one engine channel, as the instrument editor
// owns it. This is the overlay's outer shape only: it opens over the editor,
// shows the channel and the program it plays, hosts the drawn panel of the
// channel under its title bar, and asks its owner to close on its close button
// or Escape. The pedals, menus and program list come with the full overlay.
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

    // The drawn panel of the channel, filling the area under the title bar.
    tavreldaw::nord::NordPanelCanvas& getCanvas() noexcept { return canvas; }

    void paint(juce::Graphics&) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&) override;

private:
    TimbresProcessor& engine;
    const int channel;
    bool closing = false;
    juce::TextButton closeButton;
    tavreldaw::nord::NordPanelCanvas canvas;

    void logLayout() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NordStageEditorOverlay)
};
