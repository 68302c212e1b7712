#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A hosted plug-in's own editor in a window of its own (the generic editor when
// it has none); the close button calls the owner's callback, which deletes the
// window in a later turn of the message loop.
// Thread: message thread.
class InsertPluginWindow : public juce::DocumentWindow
{
public:
    InsertPluginWindow(juce::AudioPluginInstance& instance, std::function<void()> close)
        : juce::DocumentWindow(instance.getName(), juce::Colour(0xff0a0a0d), juce::DocumentWindow::closeButton),
          plugin(&instance), onClose(std::move(close))
    {
        setUsingNativeTitleBar(true);
        juce::AudioProcessorEditor* editor = instance.hasEditor() ? instance.createEditorIfNeeded() : nullptr;
        if (editor == nullptr)
            editor = new juce::GenericAudioProcessorEditor(instance);
        setContentOwned(editor, true);
    }
    ~InsertPluginWindow() override
    {
        // The plug-in's editor goes before the plug-in may.
        clearContentComponent();
    }

    juce::AudioPluginInstance* shows() const noexcept { return plugin; }
    void closeButtonPressed() override
    {
        if (onClose)
            onClose();
    }

private:
    juce::AudioPluginInstance* plugin;
    std::function<void()> onClose;
};
