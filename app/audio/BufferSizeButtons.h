#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Four buffer-size presets (64, 128, 256, 512 samples) laid over the device
// panel's buffer size list, each enabled only when the driver offers that
// size, and a button that shows the current latency and opens the full list.
// The list itself stays the device panel's: a preset selects its item, so the
// panel applies the size.
// Thread: message thread only.
class BufferSizeButtons : public juce::Component
{
public:
    static constexpr std::array<int, 4> presets { 64, 128, 256, 512 };

    BufferSizeButtons();

    // The device panel's buffer size list (item id = size in samples, text
    // ending "(N ms)"); may become empty when the panel rebuilds.
    void setComboBox(juce::ComboBox* comboBox) { combo = comboBox; }
    juce::ComboBox* getComboBox() const noexcept { return combo.getComponent(); }

    // Reads the list again: which presets exist, which is current, the latency.
    void refresh();

    juce::TextButton& presetButton(int index) { return presetButtons[(size_t) index]; }
    juce::TextButton& moreButton() noexcept { return more; }

    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    void choosePreset(int index);

    std::array<juce::TextButton, 4> presetButtons;
    juce::TextButton more;
    juce::Component::SafePointer<juce::ComboBox> combo;
};
