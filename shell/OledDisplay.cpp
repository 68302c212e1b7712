#include "shell/OledDisplay.h"

OledDisplay::OledDisplay()
{
    setName("OledDisplay");
}

bool OledDisplay::setStatus(const juce::String& newTitle, const juce::String& newSubtitle,
                            const std::vector<OledStripItem>& newItems)
{
    bool same = newTitle == title && newSubtitle == subtitle && newItems.size() == items.size();
    for (size_t i = 0; same && i < items.size(); ++i)
        same = items[i].sameAs(newItems[i]);
    if (same)
        return false;
    title = newTitle;
    subtitle = newSubtitle;
    items = newItems;
    ++repaints;
    repaint();
    return true;
}

void OledDisplay::paint(juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xff050507));
    g.fillRoundedRectangle(area, 7.0f);
    g.setColour(juce::Colour(0xff22222b));
    g.drawRoundedRectangle(area.reduced(0.5f), 7.0f, 1.0f);
    auto text = getLocalBounds().reduced(12, 4);
    auto left = text.removeFromLeft(text.getWidth() * 2 / 5);
    g.setColour(juce::Colour(0xff7fe3ff));
    g.setFont(juce::Font(14.0f, juce::Font::bold));
    g.drawFittedText(title, left.removeFromTop(left.getHeight() / 2), juce::Justification::centredLeft, 1);
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.setFont(juce::Font(12.0f));
    g.drawFittedText(subtitle, left, juce::Justification::centredLeft, 1);
    if (items.empty())
        return;
    const int w = text.getWidth() / (int) items.size();
    for (auto& item : items)
    {
        auto cell = text.removeFromLeft(w).reduced(3, 0);
        g.setColour(item.selected ? juce::Colour(0xffff5a6e) : juce::Colours::white.withAlpha(item.on ? 0.85f : 0.4f));
        g.setFont(juce::Font(11.0f, juce::Font::bold));
        g.drawFittedText(juce::String(item.position) + " " + item.name, cell.removeFromTop(cell.getHeight() / 2),
                         juce::Justification::centredLeft, 1);
        g.setFont(juce::Font(10.0f));
        g.drawFittedText(item.levelText, cell, juce::Justification::centredLeft, 1);
    }
}
