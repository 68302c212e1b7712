#pragma once

#include "organ/ui/TavrelOrganEditor.h"
#include "organ/ui/TimbresTavrelOrganUiSink.h"

#include <functional>

class TimbresProcessor;

// The organ editor of one channel over the instrument editor: owns the
// channel's sink and the editor, and a "← MIXER" button in the header's right
// end. Closing is the host's business: the overlay only calls onClose (from the
// button or Escape); the host stops the editor's updates and destroys the
// overlay later from another message. Creating or destroying it never changes
// the channel's sound. Message thread only.
class TimbresTavrelOrganOverlay : public juce::Component
{
public:
    TimbresTavrelOrganOverlay(TimbresProcessor& engine, int channel);
    ~TimbresTavrelOrganOverlay() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&) override;

    tavreldaw::organ::TavrelOrganEditor& getEditor() noexcept { return editor; }
    TimbresTavrelOrganUiSink& getSink() noexcept { return sink; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    int getChannel() const noexcept { return sink.getChannel(); }

    std::function<void()> onClose;

private:
    TimbresTavrelOrganUiSink sink;
    tavreldaw::organ::TavrelOrganEditor editor;
    juce::TextButton closeButton;
};
