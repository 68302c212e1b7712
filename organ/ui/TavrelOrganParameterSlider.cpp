/*
 * A slider that works in whole steps from 0 to 100, while callers can exchange values from 0 to 1
 * through the normalised pair. The bar and knob forms share range and value, so switching between
 * them changes the look alone.
 */
#include "organ/ui/TavrelOrganParameterSlider.h"

namespace tavreldaw::organ
{
TavrelOrganParameterSlider::TavrelOrganParameterSlider(const juce::String& name, bool linear,
                                                       const juce::String& suffix)
{
    setRange(0.0, 100.0, 1.0);
    setTextValueSuffix(suffix);
    // The angles are 1.25 pi and 2.75 pi, a 270 degree sweep clockwise from lower left to lower
    // right.
    setRotaryParameters(3.926991f, 8.63938f, true);
    setDoubleClickReturnValue(true, 50.0);
    setScrollWheelEnabled(false);
    // Keeps a surrounding viewport from scrolling while the control is dragged.
    setViewportIgnoreDragFlag(true);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    setTitle(name);
    setDescription(name + ", zero to one hundred percent");
    setTooltip(name + " - use arrows for fine adjustment");
    setLinear(linear);
}

void TavrelOrganParameterSlider::setLinear(bool linear)
{
    if (linear)
    {
        setSliderStyle(juce::Slider::LinearHorizontal);
        setTextBoxStyle(juce::Slider::TextBoxRight, false, 58, 22);
    }
    else
    {
        setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        setTextBoxStyle(juce::Slider::TextBoxBelow, false, 62, 20);
    }
}

void TavrelOrganParameterSlider::setNormalised(float x, juce::NotificationType n)
{
    // NaN and infinity become 0 before the clamp. The step of 1 rounds the result: 0.426 becomes
    // 42.6, is stored as 43 and reads back as 0.43.
    setValue(juce::jlimit(0.0f, 1.0f, std::isfinite(x) ? x : 0.0f) * 100.0f, n);
}
} // namespace tavreldaw::organ
