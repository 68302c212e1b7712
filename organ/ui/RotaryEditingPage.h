#pragma once

#include "organ/ui/EditingPageBase.h"
#include "organ/ui/ParameterGroup.h"
#include "organ/ui/TavrelOrganRotaryVisualizer.h"
#include "organ/ui/TavrelOrganSegmentedControl.h"

namespace tavreldaw::organ
{
// The rotary cabinet picture over the speed selector. Message thread.
class RotaryStage : public juce::Component
{
public:
    explicit RotaryStage(TavrelOrganParameterSink& sink);
    TavrelOrganRotaryVisualizer& getVisualizer() noexcept { return visualizer; }
    TavrelOrganSegmentedControl& getSpeed() noexcept { return speed; }
    void resized() override;

private:
    TavrelOrganPanel panel { "ROTARY CABINET", "PERFORMANCE", false };
    TavrelOrganRotaryVisualizer visualizer;
    TavrelOrganSegmentedControl speed { "Rotary speed", { "STOP", "SLOW", "FAST", "BRAKE" } };
};

// The ROTARY page: the stage and the cabinet, motor and microphone knobs. Message thread.
class RotaryEditingPage : public EditingPageBase
{
public:
    explicit RotaryEditingPage(TavrelOrganParameterSink& sink);
    void refresh(const TavrelOrganEditorState& state, juce::Component* focusHome);
    RotaryStage& getStage() noexcept { return stage; }
    ParameterGroup& getGroup() noexcept { return group; }
    void resized() override;

private:
    RotaryStage stage;
    ParameterGroup group;
};
} // namespace tavreldaw::organ
