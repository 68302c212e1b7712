#pragma once

#include "organ/ui/TavrelOrganParameterSink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavreldaw::organ
{
// The editor's header: brand, active preset, MIDI, quality, CPU and power.
// Calls the sink straight from its buttons. Message thread.
class HeaderComponent : public juce::Component
{
public:
    explicit HeaderComponent(TavrelOrganParameterSink& sink);
    void setLayoutMode(int mode);
    void setTrailingInset(int pixels);
    int getTrailingInset() const noexcept { return trailingInset; }
    void update(const TavrelOrganEditorState& state);
    void resized() override;
    void paint(juce::Graphics&) override;

    // The quality the quality button asks for after showing `shown`.
    static int nextQuality(int shown) noexcept;

    juce::TextButton& getPresetButton() noexcept { return preset; }
    juce::TextButton& getMidiButton() noexcept { return midi; }
    juce::TextButton& getQualityButton() noexcept { return quality; }
    juce::TextButton& getPowerButton() noexcept { return power; }
    juce::Rectangle<int> getBrandBounds() const noexcept { return brandBox; }
    juce::Rectangle<int> getCpuBounds() const noexcept { return cpuBox; }

    std::function<void()> onOpenPresets;

private:
    bool isCompact() const noexcept;
    void updateTexts();

    TavrelOrganParameterSink& sink;
    int mode = 3, trailingInset = 0;
    int shownQuality = 1;
    bool powered = true, midiConnected = true, notesSounding = false;
    float cpu = 0.0f;
    juce::String presetName, presetCategory;
    juce::TextButton preset, midi, quality, power;
    juce::Label cpuLabel;
    juce::Rectangle<int> logoBox, logoMark, brandBox, subtitleBox, cpuBox;
};
} // namespace tavreldaw::organ
