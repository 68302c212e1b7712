/*
 * Applies colours and behaviour to controls passed in by reference and draws the section card.
 * Nothing is kept between calls, so styling a control again simply replaces its earlier settings,
 * including a slider's value handler.
 */
#include "pads/ui/PadEditorStyles.h"

namespace padeditorstyle
{
void styleHeaderButton(juce::TextButton& button)
{
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff1b1b22));
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffbc1738));
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(0xffd7d9de));
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    // JUCE's stock look draws a text button's outline in the combo box outline colour, hence the
    // id of another class.
    button.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff373745));
}

void styleChoiceBox(juce::ComboBox& box)
{
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff0d0d11));
    box.setColour(juce::ComboBox::textColourId, juce::Colour(0xffeceef2));
    box.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff373746));
    box.setColour(juce::ComboBox::arrowColourId, juce::Colour(0xffff3158));
}

void styleSampleSlider(juce::Slider& slider, const juce::String& label, bool vertical, juce::Component* popupParent,
                       std::function<void()> onValue)
{
    slider.setName(label);
    slider.setSliderStyle(vertical ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, vertical ? 62 : 66, 18);
    slider.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xffff3158));
    slider.setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xffd5d8de));
    slider.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // With the wheel off, a wheel turn over the slider passes to its parent, so a surrounding page
    // can still scroll.
    slider.setScrollWheelEnabled(false);
    // A drag on a knob inside a scrolling page must move the knob, not the page.
    slider.setViewportIgnoreDragFlag(true);
    slider.setPopupDisplayEnabled(true, true, popupParent, 2000);
    slider.onValueChange = std::move(onValue);
}

void paintSectionCard(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    const auto r = area.toFloat();
    g.setColour(juce::Colour(0xff14141a));
    g.fillRoundedRectangle(r, 14.0f);
    g.setColour(juce::Colour(0xff2b2b36));
    // Half a pixel inwards, the 1 pixel line falls on whole pixels and stays inside the area.
    g.drawRoundedRectangle(r.reduced(0.5f), 14.0f, 1.0f);
    g.setColour(juce::Colour(0xff8e8c99));
    g.setFont(juce::Font(11.0f, juce::Font::bold).withExtraKerningFactor(0.1f));
    // The title's height shrinks with a low card: an area 20 high leaves 4 for it, and from 32
    // upwards it has the full 16.
    g.drawText(title, area.getX() + 14, area.getY() + 8, area.getWidth() - 28, juce::jmin(area.getHeight() - 16, 16),
               juce::Justification::centredLeft, false);
}
} // namespace padeditorstyle
