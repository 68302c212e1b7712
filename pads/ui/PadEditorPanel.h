#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PadSynthProcessor;
class PadSynthBindings;
class SamplePadEditorPanel;

// The pad editor page of the main window: a header with the close button, the
// "Pads de samples" page button and the button that opens the continuous-pad
// window, above the sample-pad editor that edits the sampled pad of one
// instrument channel. It also keeps the synth pad's controls bound (hidden) for
// its whole life, so every change of a bound synth-pad parameter is reported
// and hold and toggle mode never stay on together.
//
// Thread contract: message thread only. Parameter changes made on other
// threads reach the bound controls asynchronously through their attachments.
class PadEditorPanel : public juce::Component, private juce::Timer, public juce::ChangeListener
{
public:
    explicit PadEditorPanel(PadSynthProcessor& synth);
    ~PadEditorPanel() override;

    std::function<void()> onClose, onOpenPadWindow, onChange;
    // 1 = the sample-pads page, the only page.
    int page = 1;
    // The instrument channel the editor was opened for, -1 when none.
    int openedChannel = -1;

    void updatePageButtons();
    // The sample page is active while the panel shows with page 1.
    void updateSamplePage();
    // After a MIDI mapping changed the synth pad: refreshes the sample page when active.
    void refreshEngineState();
    // Channel list, pad list (keeping the selection), attachments, repaint.
    void refreshSamplePage();
    bool isSamplePageActive() const;

    SamplePadEditorPanel& getSamplePadEditor() noexcept { return *samplePads; }
    PadSynthBindings& getSynthBindings() noexcept { return *bindings; }

    // The layout of the header for a size: compact below a height of 420.
    struct Layout
    {
        bool compact = false;
        juce::Rectangle<int> header, strip, close, samplePage, padWindow, body;
    };
    static Layout computeLayout(juce::Rectangle<int> bounds);

    juce::TextButton closeButton { "X" }, padWindowButton, samplePageButton { "Pads de samples" };

    // juce::Component
    void resized() override;
    void paint(juce::Graphics& g) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override { updateSamplePage(); }
    // juce::ChangeListener (the synth pad)
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

private:
    void timerCallback() override {}

    PadSynthProcessor& synth;
    std::unique_ptr<SamplePadEditorPanel> samplePads;
    std::unique_ptr<PadSynthBindings> bindings; // attachments inside, destroyed before the controls
    juce::Rectangle<int> headerArea, stripArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PadEditorPanel)
};
