#pragma once

#include "organ/ui/TavrelOrganParameterSink.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreldaw::organ
{
// One preset as a card; its toggle state marks the active preset. Message thread.
class PresetButton : public juce::Button
{
public:
    PresetButton();
    void setPreset(const TavrelOrganPreset& p) { preset = p; }
    const TavrelOrganPreset& getPreset() const noexcept { return preset; }
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

private:
    TavrelOrganPreset preset;
};
} // namespace tavreldaw::organ
