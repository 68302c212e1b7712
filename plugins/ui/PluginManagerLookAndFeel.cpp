#include "plugins/ui/PluginManagerLookAndFeel.h"

bool PluginManagerLookAndFeel::splitTabText(const juce::String& text, juce::String& label, juce::String& count)
{
    const int gap = text.indexOf("     ");
    if (gap < 0)
        return false;
    label = text.substring(0, gap).trim();
    count = text.substring(gap + 5).trim();
    return true;
}

void PluginManagerLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const bool sidebar = (bool) button.getProperties().getWithDefault("pluginSidebar", false);
    const auto colourId =
        button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    const auto colour = button.findColour(colourId).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.4f);
    const auto area = button.getLocalBounds().reduced(sidebar ? 14 : 10, 2);
    g.setColour(colour);
    g.setFont(juce::Font(sidebar ? 13.0f : 13.5f));

    juce::String label, count;
    if (sidebar && splitTabText(button.getButtonText(), label, count))
    {
        const int countWidth = juce::jmin(28, area.getWidth());
        g.drawText(label, area.withTrimmedRight(countWidth), juce::Justification::centredLeft, true);
        g.setColour(colour.withMultipliedAlpha(0.62f));
        g.setFont(juce::Font(11.5f));
        g.drawText(count, area.withLeft(area.getRight() - countWidth), juce::Justification::centredRight, true);
        return;
    }
    g.drawFittedText(button.getButtonText(), area, juce::Justification::centred, 1);
}

void PluginManagerLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setBounds(10, 1, box.getWidth() - 34, box.getHeight() - 2);
    label.setFont(juce::Font(12.0f));
}
