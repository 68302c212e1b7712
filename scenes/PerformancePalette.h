#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours both views of the performance session panel draw with (ARGB).
namespace perfsession::palette
{
inline const juce::Colour background { 0xff0b0b0e };
inline const juce::Colour backgroundTop { 0xff15151b }, backgroundBottom { 0xff0a0a0d };
inline const juce::Colour accent { 0xffef244b };
inline const juce::Colour cardTop { 0xff1b1b22 }, cardBottom { 0xff14141a };
inline const juce::Colour highlightTop { 0xff32131a }, highlightBottom { 0xff160e12 };
inline const juce::Colour outline { 0xff343442 };
inline const juce::Colour text { 0xfff3f4f6 };
inline const juce::Colour muted { 0xff9aa1ac };
inline const juce::Colour activeScene { 0xff52d47b };
inline const juce::Colour preparedScene { 0xffffc247 };
inline const juce::Colour selectedRow { 0xff451520 };
inline const juce::Colour levelTrack { 0xff282833 };
} // namespace perfsession::palette

// Text drawing shared by both views: a plain text is cut with an ellipsis
// when too long, a fitted one is shrunk to fit on one line.
namespace perfsession::paint
{
inline juce::Font font(float height, bool bold, float kerning = 0.0f)
{
    juce::Font f(height, bold ? juce::Font::bold : juce::Font::plain);
    if (kerning != 0.0f)
        f.setExtraKerningFactor(kerning);
    return f;
}

inline void text(juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, juce::Colour colour,
                 const juce::Font& f, juce::Justification j = juce::Justification::centredLeft)
{
    if (area.isEmpty())
        return;
    g.setColour(colour);
    g.setFont(f);
    g.drawText(s, area, j, true);
}

inline void fitted(juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, juce::Colour colour,
                   const juce::Font& f, juce::Justification j = juce::Justification::centredLeft)
{
    if (area.isEmpty())
        return;
    g.setColour(colour);
    g.setFont(f);
    g.drawFittedText(s, area, j, 1, 0.5f);
}
} // namespace perfsession::paint
