/*
 * Declares a page whose owner pushes state in through refresh() and reaches the controls through
 * references to its own members.
 */
#pragma once

#include "organ/ui/EditingPageBase.h"
#include "organ/ui/ParameterGroup.h"
#include "organ/ui/TavrelOrganSegmentedControl.h"

namespace tavreldaw::organ
{
// The CHARACTER page: tonewheel profile and three groups of knobs. Message thread.
class CharacterEditingPage : public EditingPageBase
{
public:
    explicit CharacterEditingPage(TavrelOrganParameterSink& sink);
    void refresh(const TavrelOrganEditorState& state, juce::Component* focusHome);
    TavrelOrganSegmentedControl& getProfile() noexcept { return profile; }
    // Index 0 is the tonewheel group and 1 the contacts group; any other index, negative ones
    // included, gives the amplifier group.
    ParameterGroup& getGroup(int i) { return i == 0 ? tonewheel : i == 1 ? contacts : amplifier; }
    void resized() override;

private:
    TavrelOrganSegmentedControl profile { "Tonewheel profile", { "CLEAN", "AGED", "ROAD", "CUSTOM" } };
    ParameterGroup tonewheel, contacts, amplifier;
};
} // namespace tavreldaw::organ
