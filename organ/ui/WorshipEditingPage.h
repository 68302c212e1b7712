#pragma once

#include "organ/ui/EditingPageBase.h"
#include "organ/ui/ParameterGroup.h"
#include "organ/ui/TavrelOrganWorshipLayers.h"

namespace tavreldaw::organ
{
// The worship intensity macro with its layer tiles and the AUTO MIX indicator.
// Message thread.
class WorshipMacroCard : public juce::Component
{
public:
    explicit WorshipMacroCard(TavrelOrganParameterSink& sink);
    void refresh(const TavrelOrganEditorState& state, juce::Component* focusHome);
    TavrelOrganParameterSlider& getIntensity() noexcept { return intensity; }
    TavrelOrganWorshipLayers& getLayers() noexcept { return layers; }
    juce::TextButton& getAutoMix() noexcept { return autoMix; }
    TavrelOrganPanel& getPanel() noexcept { return panel; }
    void resized() override;

private:
    TavrelOrganPanel panel { "WORSHIP INTENSITY", "TAVRELDAW SIGNATURE", true };
    TavrelOrganParameterSlider intensity { "Worship Intensity", true, "%" };
    TavrelOrganWorshipLayers layers;
    juce::TextButton autoMix { "AUTO MIX" };
};

// The WORSHIP page: the macro card and the worship layer knobs. Message thread.
class WorshipEditingPage : public EditingPageBase
{
public:
    explicit WorshipEditingPage(TavrelOrganParameterSink& sink);
    void refresh(const TavrelOrganEditorState& state, juce::Component* focusHome);
    WorshipMacroCard& getCard() noexcept { return card; }
    ParameterGroup& getGroup() noexcept { return group; }
    void resized() override;

private:
    WorshipMacroCard card;
    ParameterGroup group;
};
} // namespace tavreldaw::organ
