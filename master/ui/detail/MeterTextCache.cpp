#include "master/ui/detail/MeterTextCache.h"

void MeterTextCache::setLayout(const juce::Font& newFont, int boxWidth, int boxHeight, float minimumHorizontalScale)
{
    if (newFont == font && boxWidth == width && boxHeight == height && minimumHorizontalScale == minimumScale)
        return;
    layouts.clear();
    font = newFont;
    width = boxWidth;
    height = boxHeight;
    minimumScale = minimumHorizontalScale;
}

void MeterTextCache::draw(juce::Graphics& g, const Text& text, juce::Point<int> boxPosition)
{
    if (text[0] == 0 || width <= 0 || height <= 0)
        return;
    auto found = layouts.find(text);
    if (found == layouts.end())
    {
        juce::GlyphArrangement layout;
        layout.addFittedText(font, juce::String::fromUTF8(text.data()), 0.0f, 0.0f, (float) width, (float) height,
                             juce::Justification::centred, 1, minimumScale);
        found = layouts.emplace(text, std::move(layout)).first;
    }
    auto& layout = found->second;
    if (layout.getNumGlyphs() == 0)
        return;
    // With the layout's font current, drawing an unsqueezed layout needs no state change.
    g.setFont(font);
    layout.draw(g, juce::AffineTransform::translation((float) boxPosition.x, (float) boxPosition.y));
}
