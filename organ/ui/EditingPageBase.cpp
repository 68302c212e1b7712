/*
 * Draws the page header and works out the rectangle that derived pages may fill. Header height
 * depends on the visible height and the page width, and both paint() and getContentBounds() take
 * it from headerHeight(), so text and content stay clear of each other. Nothing is cached: each
 * call measures the component again.
 */
#include "organ/ui/EditingPageBase.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

namespace tavreldaw::organ
{
EditingPageBase::EditingPageBase(const juce::String& e, const juce::String& t, const juce::String& d)
    : eyebrow(e), title(t), description(d)
{
    setTitle(title);
    setDescription(description);
    setAccessible(true);
    // Clicking the page background leaves keyboard focus where it was.
    setMouseClickGrabsKeyboardFocus(false);
}

juce::String EditingPageBase::toDisplayCapitals(const juce::String& text)
{
    juce::String out;
    // Handles letters that toUpperCase() left small: U+00E3 minus 32 is U+00C3, its capital.
    // U+00F7 is the division sign, not a letter, and U+00FF is outside the range because its
    // capital is not 32 below it.
    for (auto c : text.toUpperCase())
        out += (juce::juce_wchar)(c >= 0xE0 && c <= 0xFE && c != 0xF7 ? c - 32 : c);
    return out;
}

bool EditingPageBase::isCompact() const
{
    // Inside a viewport the page can be taller than what is seen, so the viewport's height
    // decides. The page's own height serves when there is no viewport.
    if (auto* vp = findParentComponentOfClass<juce::Viewport>())
        return vp->getMaximumVisibleHeight() < 460;
    return getHeight() < 460;
}

int EditingPageBase::headerHeight() const
{
    return isCompact() ? 26 : (getWidth() < 500 ? 88 : 94);
}

juce::Rectangle<int> EditingPageBase::getHeaderBounds() const
{
    const bool narrow = getWidth() < 500;
    return { narrow ? 8 : 14, 8, getWidth() - (narrow ? 16 : 28), juce::jmin(getHeight() - 16, headerHeight()) };
}

juce::Rectangle<int> EditingPageBase::getContentBounds() const
{
    const bool narrow = getWidth() < 500;
    const int hh = headerHeight();
    // Leaves 8 pixels above the header and 8 below the content. A wide page 600 high with a header
    // of 94 has content from 102 to 592, a height of 490.
    return { narrow ? 8 : 14, 8 + hh, getWidth() - (narrow ? 16 : 28), juce::jmax(0, getHeight() - 16 - hh) };
}

void EditingPageBase::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(palette::page));
    auto h = getHeaderBounds();
    const bool narrow = getWidth() < 500;
    const auto eyebrowFont = juce::Font(9.0f, juce::Font::bold).withExtraKerningFactor(0.13f);
    if (isCompact())
    {
        const juce::Font f(16.0f, juce::Font::bold);
        g.setColour(juce::Colour(palette::primary));
        g.setFont(f);
        g.drawFittedText(title, h, juce::Justification::centredLeft, 1);
        // The compact header is one line: the eyebrow starts 12 pixels after the measured title,
        // and the description is not drawn.
        const int tw = f.getStringWidth(title);
        g.setColour(juce::Colour(palette::gold));
        g.setFont(eyebrowFont);
        g.drawText(toDisplayCapitals(eyebrow), h.withTrimmedLeft(tw + 12), juce::Justification::centredLeft, true);
        return;
    }
    g.setColour(juce::Colour(palette::gold));
    g.setFont(eyebrowFont);
    // Each removeFromTop() shortens h, so the order of drawing sets the rows. At full height a
    // wide header of 94 uses 18 and 42 and leaves 34 for the description; a narrow one of 88 uses
    // 18 and 34 and leaves 36 for two lines.
    g.drawText(toDisplayCapitals(eyebrow), h.removeFromTop(juce::jmin(h.getHeight(), 18)),
               juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(palette::primary));
    g.setFont(juce::Font(getWidth() >= 500 ? 30.0f : 24.0f, juce::Font::bold));
    g.drawText(title, h.removeFromTop(juce::jmin(h.getHeight(), narrow ? 34 : 42)), juce::Justification::centredLeft,
               true);
    g.setColour(juce::Colour(palette::secondary));
    g.setFont(juce::Font(narrow ? 11.0f : 13.0f));
    g.drawFittedText(description, h, juce::Justification::topLeft, narrow ? 2 : 1);
}
} // namespace tavreldaw::organ
