#pragma once

#include "organ/ui/TavrelOrganPanel.h"
#include "organ/ui/TavrelOrganParameterSink.h"
#include "organ/ui/TavrelOrganParameterSlider.h"

#include <memory>
#include <vector>

namespace tavreldaw::organ
{
struct ParameterSpec
{
    juce::String label;
    int controlId = 0;
    bool linear = false;
};

// A caption over a percentage slider that writes one control id. Message thread.
class ParameterCell : public juce::Component
{
public:
    ParameterCell(TavrelOrganParameterSink& sink, const juce::String& label, int controlId, bool linear);
    int getControlId() const noexcept { return controlId; }
    TavrelOrganParameterSlider& getSlider() noexcept { return slider; }
    void resized() override;

private:
    TavrelOrganParameterSink& sink;
    const int controlId;
    juce::Label caption;
    TavrelOrganParameterSlider slider;
};

// A card holding a grid of parameter cells. Message thread.
class ParameterGroup : public juce::Component
{
public:
    ParameterGroup(TavrelOrganParameterSink& sink, const juce::String& title, const juce::String& subtitle,
                   const std::vector<ParameterSpec>& specs);
    // Shows the state's values without notifying and applies each control's
    // availability for the state's family.
    void refresh(const TavrelOrganEditorState& state, juce::Component* focusHome);
    int getNumCells() const noexcept { return (int) cells.size(); }
    ParameterCell& getCell(int i) { return *cells[(size_t) i]; }
    void resized() override;

private:
    TavrelOrganPanel panel;
    std::vector<std::unique_ptr<ParameterCell>> cells;
};
} // namespace tavreldaw::organ
