/*
 * Paints a preset as a card from the copy it holds. The background and active marks go down first,
 * then category, name and tags are cut from the top of one shrinking text area, and the focus ring
 * comes last so nothing covers it. Storing a preset does not repaint, so the caller has to ask for
 * that.
 */
#include "organ/ui/PresetButton.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

namespace tavreldaw::organ
{
PresetButton::PresetButton() : juce::Button("Preset")
{
    setWantsKeyboardFocus(true);
}

void PresetButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    const bool active = getToggleState();
    const auto r = getLocalBounds().toFloat().reduced(1.0f);
    // The active colour wins over hover, and a press brightens whichever was chosen.
    auto fill = active ? juce::Colour(0xff252b34)
                : over ? juce::Colour(0xff1d222a).brighter(0.08f)
                       : juce::Colour(0xff171b21);
    if (down)
        fill = fill.brighter(0.12f);
    g.setColour(fill);
    g.fillRoundedRectangle(r, 10.0f);
    g.setColour(juce::Colour(palette::outline).withAlpha(0.86f));
    g.drawRoundedRectangle(r, 10.0f, 1.0f);
    if (active)
    {
        g.setColour(juce::Colour(palette::red));
        g.fillRoundedRectangle(r.withWidth(4.0f), 10.0f);
        g.drawRoundedRectangle(r, 10.0f, 1.5f);
    }
    // At a height of 86 the text area is 68 high: 16 for the category, a gap of 9, 24 for the
    // name, and 19 left for the tags.
    auto text = getLocalBounds().reduced(14, 9);
    auto line = text.removeFromTop(16);
    g.setColour(juce::Colour(palette::gold));
    g.setFont(juce::Font(9.0f, juce::Font::bold).withExtraKerningFactor(0.13f));
    g.drawText(preset.category.toUpperCase(), line, juce::Justification::centredLeft, true);
    // The star shares the category line, drawn at its right end.
    if (preset.favourite)
    {
        g.setColour(juce::Colour(0xffffb648));
        g.drawText("*", line, juce::Justification::centredRight, false);
    }
    text.removeFromTop(juce::jmin(9, text.getHeight()));
    g.setColour(juce::Colour(palette::primary));
    g.setFont(juce::Font(14.0f, juce::Font::bold));
    g.drawFittedText(preset.name, text.removeFromTop(juce::jmin(24, text.getHeight())),
                     juce::Justification::centredLeft, 1);
    g.setColour(juce::Colour(palette::secondary));
    g.setFont(juce::Font(10.0f));
    g.drawFittedText(preset.tags, text, juce::Justification::topLeft, 1);
    if (hasKeyboardFocus(true))
    {
        g.setColour(juce::Colour(palette::focus));
        g.drawRoundedRectangle(r.reduced(1.5f), 10.0f, 2.0f);
    }
}
} // namespace tavreldaw::organ
