#pragma once

#include "editor/zones/ZoneKeyEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The key zone editor over one channel: a drawn keyboard to drag the channel's
// key range on, quick buttons for the usual splits and "DESFAZER" back to the
// range it opened with. Every drag, quick button and undo is reported at once
// through onApply (there is no confirm step, and closing undoes nothing); the
// owner writes the range to the engine. The panel never talks to the engine.
// Thread: message thread.
class ZoneEditorPanel : public juce::Component
{
public:
    ZoneEditorPanel(int channelNumber, const juce::String& name, int low, int high);

    std::function<void(int low, int high)> onApply;
    std::function<void()> onClose;

    ZoneKeyEditor& getKeyboard() noexcept { return keyboard; }
    juce::Label& getRangeLabel() noexcept { return rangeLabel; }
    juce::TextButton& getBackButton() noexcept { return backButton; }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }
    juce::TextButton& getQuickButton(int index)
    {
        return *quickButtons[juce::jlimit(0, quickButtons.size() - 1, index)];
    }
    int getQuickButtonCount() const noexcept { return quickButtons.size(); }
    int getChannelNumber() const noexcept { return channelNumber; }

    void paint(juce::Graphics&) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&) override;

private:
    void choose(int low, int high);
    void logLayout() const;
    bool isWide() const noexcept { return getWidth() >= 900 && getHeight() >= 440; }

    const int channelNumber;
    const juce::String name;
    const int initialLow, initialHigh;
    ZoneKeyEditor keyboard;
    juce::Label rangeLabel, hintLabel;
    juce::TextButton backButton, undoButton;
    juce::Rectangle<int> titleArea;
    juce::OwnedArray<juce::TextButton> quickButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZoneEditorPanel)
};

// Shows (low, high) as the panel's range text, without notification.
void zoneRangeText(ZoneEditorPanel& panel, int low, int high);
