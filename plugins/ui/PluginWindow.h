#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor of the plug-in in one of the main window's graph slots (the
// slot's instrument or chain effect), in a window of the program's dark
// style: its own editor, else the generic parameter editor. Shown and brought
// to the front by the constructor; the owner places it. The close button calls
// the owner's callback; the window never deletes itself.
// Thread: message thread.
class PluginWindow : public juce::DocumentWindow
{
public:
    PluginWindow(juce::AudioProcessorGraph::Node& node, std::function<void()> close);
    ~PluginWindow() override;

    void closeButtonPressed() override;

private:
    std::function<void()> onClose;
};
