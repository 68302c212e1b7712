#pragma once

#include "organ/ui/TavrelOrganParameterSink.h"

#include <juce_data_structures/juce_data_structures.h>

class TimbresProcessor;
namespace tavreldaw::organ
{
class TavrelOrganLayer;
}

// The organ editor's sink for one channel of the instrument engine: reads the
// channel's organ live, writes its thread-safe setters, reloads the organ when a
// preset asks for another family, and keeps the presets, favourites and
// editor-only values itself. Thread contract: message thread only; setQuality
// takes the engine's state lock and suspends processing around the change.
class TimbresTavrelOrganUiSink : public tavreldaw::organ::TavrelOrganParameterSink
{
public:
    TimbresTavrelOrganUiSink(TimbresProcessor& engine, int channel);

    tavreldaw::organ::TavrelOrganEditorState getState() override;
    std::vector<tavreldaw::organ::TavrelOrganPreset> getPresets() override { return presets; }
    void setDrawbar(int index, int value) override;
    void setControlValue(int controlId, float value) override;
    void setRotarySpeed(int speed) override;
    void setPercussionEnabled(bool on) override;
    void setPercussionHarmonic(int harmonic) override;
    void setScannerMode(int mode) override;
    void setTonewheelProfile(int profile) override;
    void setAutoMix(bool on) override;
    bool setQuality(int quality) override;
    void setPower(bool on) override;
    void selectPreset(const juce::String& presetId) override;
    void setFavourite(const juce::String& presetId, bool on) override;

    int getChannel() const noexcept { return channel; }
    // The status line after a failed quality change (empty when none failed).
    static juce::String qualityFailureText();

protected:
    // Applies a state tree to the suspended organ (the layer's own applyStateTree).
    virtual bool applyOrganTree(tavreldaw::organ::TavrelOrganLayer& layer, const juce::ValueTree& tree);

private:
    tavreldaw::organ::TavrelOrganLayer* layer() const noexcept;
    int recordedFamily() const noexcept;
    void setRaw(int parameter, float value);
    bool seamlessFor(int family) const;

    TimbresProcessor& engine;
    const int channel;
    tavreldaw::organ::TavrelOrganEditorState cached;
    std::vector<tavreldaw::organ::TavrelOrganPreset> presets;
    juce::String activeId, activeName, activeCategory;
};
