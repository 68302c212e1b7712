/*
 * Paints a rounded card with a title at the left of a heading row, an optional subtitle at the
 * right and a small dot near the top right corner, and reports the area left below the heading for
 * controls. The painting and the content area are worked out separately from the current height,
 * with nothing cached. Both switch at 80 and 90 pixels, so a new heading size has to be changed in
 * both places.
 */
#include "organ/ui/TavrelOrganPanel.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

namespace tavreldaw::organ
{
TavrelOrganPanel::TavrelOrganPanel(const juce::String& t, const juce::String& s, bool a)
    : title(t), subtitle(s), accent(a)
{
    // The card itself lets clicks through, while child controls placed on it still receive them.
    setInterceptsMouseClicks(false, true);
    setAccessible(false);
}

void TavrelOrganPanel::setSubtitle(const juce::String& text)
{
    if (text == subtitle)
        return;
    subtitle = text;
    repaint();
}

juce::Rectangle<int> TavrelOrganPanel::getContentBounds() const
{
    const int h = getHeight();
    const bool compact = h < 80;
    // A 60 pixel card loses 4 on each side and 18 for the heading, leaving 34 for content; an 85
    // pixel card loses 8 on each side and 27, leaving 42.
    const int heading = compact ? 18 : (h < 90 ? 27 : 36);
    auto r = getLocalBounds().reduced(compact ? 4 : 8);
    r.removeFromTop(heading);
    return r;
}

void TavrelOrganPanel::paint(juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour(juce::Colour(accent ? palette::cardAccent : palette::card));
    g.fillRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 10.0f);
    g.setColour(juce::Colour(palette::outline).withAlpha(0.86f));
    g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 10.0f, 1.0f);
    const int c = getHeight() < 80 ? 1 : 0;
    const float titleHeight = getHeight() < 80 ? 8.5f : (getHeight() >= 90 ? 11.5f : 10.0f);
    const juce::Rectangle<int> heading(10 - 4 * c, 6 - 3 * c, getWidth() - 20 + 8 * c,
                                       juce::jmin(getHeight() - 12 + 6 * c, 18));
    g.setColour(juce::Colour(palette::primary));
    g.setFont(juce::Font(titleHeight, juce::Font::bold).withExtraKerningFactor(0.13f));
    g.drawFittedText(title, heading, juce::Justification::centredLeft, 1);
    // Title and subtitle share one rectangle, so on a narrow card the subtitle is dropped before
    // the two can run into each other.
    if (subtitle.isNotEmpty() && getWidth() > 118)
    {
        g.setColour(juce::Colour(palette::secondary));
        g.setFont(juce::Font(juce::jmax(titleHeight - 1.5f, 9.0f)));
        g.drawText(subtitle, heading, juce::Justification::centredRight, true);
    }
    g.setColour(juce::Colour(accent ? palette::amber : palette::muted));
    g.fillEllipse(w - 15.0f, 10.0f, 4.0f, 4.0f);
}
} // namespace tavreldaw::organ
