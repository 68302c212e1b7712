#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreldaw::organ
{
// A 0..100 percentage control, as a horizontal bar or as a knob. Message thread.
class TavrelOrganParameterSlider : public juce::Slider
{
public:
    TavrelOrganParameterSlider(const juce::String& name, bool linear, const juce::String& suffix);
    void setLinear(bool linear);
    bool isLinear() const noexcept { return getSliderStyle() == juce::Slider::LinearHorizontal; }
    void setNormalised(float x, juce::NotificationType n);
    float getNormalised() const { return (float) getValue() / 100.0f; }
};
} // namespace tavreldaw::organ
