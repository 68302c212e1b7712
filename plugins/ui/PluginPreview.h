#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The guarded steps that open an unknown plug-in's editor for a quick look
// outside the audio graph and close it again. Every call into the plug-in runs
// inside an exception guard, so a plug-in that throws ends as a failure text
// and leaves neither itself nor an empty window behind.
// Thread: message thread.

// Text of the exception being handled (call only inside a catch block): the
// trimmed what() of a standard exception ("Erro interno do plugin." when it is
// empty), "Erro interno do plugin sem detalhes." for any other.
juce::String describeCurrentException();

// The preview's window: close button only; the close button posts the owner's
// callback (the callback may delete the window).
class PluginPreviewWindow : public juce::DocumentWindow
{
public:
    PluginPreviewWindow(const juce::String& name, std::function<void()> close);
    ~PluginPreviewWindow() override;

    void closeButtonPressed() override;
    // Tells the processor its editor goes when the content is that editor, then clears the content.
    void clearContentForProcessor(juce::AudioProcessor* processor);

private:
    std::function<void()> onClose;
};

// Prepares the processor (all buses on), puts its editor (or the generic one)
// into the window and centres it. A throw undoes what was done and returns the text.
juce::Result showEditorInPreviewWindow(PluginPreviewWindow& window, juce::AudioProcessor& processor, double sampleRate,
                                       int blockSize);
// Shows the window, makes it modal and brings it to the front.
juce::Result presentPreviewWindow(PluginPreviewWindow& window);
// Leaves modal state, hides the window and takes the editor out.
juce::Result closePreviewWindow(PluginPreviewWindow& window, juce::AudioProcessor* processor);
juce::Result releasePluginSafely(juce::AudioProcessor& processor);

// One preview at a time: created asynchronously on request, shown in its
// window, closed and freed through the guarded steps above; failures are
// logged ("PLUGIN_PREVIEW ...") and shown in a warning box.
class PluginPreview
{
public:
    PluginPreview(juce::AudioPluginFormatManager& formats,
                  std::function<void(const juce::String&, const juce::String&)> warn = {});
    ~PluginPreview();

    // False when a preview is opening (the request is ignored); brings an open one to the front.
    bool open(const juce::PluginDescription& description);
    void close();
    bool isOpening() const noexcept { return opening; }
    bool isShown() const noexcept { return window != nullptr; }
    PluginPreviewWindow* getWindow() const noexcept { return window.get(); }
    juce::AudioPluginInstance* getInstance() const noexcept { return instance.get(); }
    // Runs when the opening ends either way (the manager refreshes its button).
    std::function<void()> onStateChanged;

    void handleInstance(const juce::PluginDescription& description, std::unique_ptr<juce::AudioPluginInstance> created,
                        const juce::String& error);

private:
    void reportFailure(const juce::String& name, const juce::String& error);

    juce::AudioPluginFormatManager& formats;
    std::function<void(const juce::String&, const juce::String&)> warn;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<PluginPreviewWindow> window;
    bool opening = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PluginPreview)
};
