#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdio>
#include <map>
#include <utility>

// Rendered texts of a meter's numeric readout, one image per distinct text
// and colour, so a frame that shows a value already seen neither formats a
// string, fits the line nor draws glyph by glyph: one image blit. Texts are
// fitted on one line, centred, in a box of the set size, at the context's
// pixel scale.
//
// Thread contract: message thread only (the owning meter's paint).
class MeterTextCache
{
public:
    using Text = std::array<char, 16>; // UTF-8, zero-terminated

    // Font, box size and the narrowest horizontal squeeze allowed; a change
    // drops every cached text.
    void setLayout(const juce::Font& font, int boxWidth, int boxHeight, float minimumHorizontalScale);

    // Draws the text fitted into the box at the given position.
    void draw(juce::Graphics& g, const Text& text, juce::Colour colour, juce::Point<int> boxPosition);

    void clear() { layouts.clear(); }
    size_t size() const noexcept { return layouts.size(); }

private:
    juce::Font font;
    int width = 0, height = 0;
    float minimumScale = 1.0f;
    float pixelScale = 0.0f;
    std::map<std::pair<Text, juce::uint32>, juce::Image> layouts;
};

// snprintf into a text, truncated to fit.
template <typename... Args>
MeterTextCache::Text meterText(const char* format, Args... args) noexcept
{
    MeterTextCache::Text text {};
    std::snprintf(text.data(), text.size(), format, args...);
    return text;
}
