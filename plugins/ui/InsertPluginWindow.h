#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A hosted insert plug-in's own editor in a window of the program's dark style
// (the generic parameter editor when it has none, or when asking for its own
// throws); the close button calls the owner's callback, which deletes the
// window in a later turn of the message loop. The window never deletes itself.
// Thread: message thread.
class InsertPluginWindow : public juce::DocumentWindow
{
public:
    InsertPluginWindow(juce::AudioPluginInstance& instance, std::function<void()> close);
    ~InsertPluginWindow() override;

    juce::AudioPluginInstance* shows() const noexcept { return plugin; }
    void closeButtonPressed() override;

private:
    juce::AudioPluginInstance* plugin;
    std::function<void()> onClose;
};
