#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdio>
#include <map>

// Laid-out texts of a meter's numeric readout, one per distinct text, so a
// frame that shows a value already seen draws its glyphs without formatting a
// string or fitting the line again. Texts are fitted on one line, centred, in
// a box of the set size; drawing moves the layout to the box's position.
//
// Thread contract: message thread only (the owning meter's paint).
class MeterTextCache
{
public:
    using Text = std::array<char, 16>; // UTF-8, zero-terminated

    // Font, box size and the narrowest horizontal squeeze allowed; a change
    // drops every cached layout.
    void setLayout(const juce::Font& font, int boxWidth, int boxHeight, float minimumHorizontalScale);

    // Draws the text fitted into the box, in the context's current colour.
    void draw(juce::Graphics& g, const Text& text, juce::Point<int> boxPosition);

    void clear() { layouts.clear(); }
    size_t size() const noexcept { return layouts.size(); }

private:
    juce::Font font;
    int width = 0, height = 0;
    float minimumScale = 1.0f;
    std::map<Text, juce::GlyphArrangement> layouts;
};

// snprintf into a text, truncated to fit.
template <typename... Args>
MeterTextCache::Text meterText(const char* format, Args... args) noexcept
{
    MeterTextCache::Text text {};
    std::snprintf(text.data(), text.size(), format, args...);
    return text;
}
