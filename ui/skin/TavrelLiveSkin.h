#pragma once

#include "ui/skin/NordLookAndFeel.h"

// Live-stage variant of the skin and the embedded typefaces.
// Thread contract: message thread only.
namespace TavrelLiveSkin
{
enum class Face : int
{
    regular = 0,
    semiBold = 1,
    bold = 2,
    condensedBold = 3,
    condensedExtraBold = 4,
    condensedExtraBoldItalic = 5,
    monoSemiBold = 6
};

// The cached typeface of a face (created once per process); null when its data failed.
juce::Typeface::Ptr typefaceFor (Face face);

// A font on the face's typeface, pixel height max(size, 1) * 1.2, with extra kerning.
juce::Font font (Face face, float size, float extraKerning = 0.0f);
inline juce::Font font (int face, float size, float extraKerning = 0.0f)
{
    return font (static_cast<Face> (face), size, extraKerning);
}

class LookAndFeel : public NordLookAndFeel
{
public:
    LookAndFeel();
    ~LookAndFeel() override = default;
};

// One shared instance, created on first use.
LookAndFeel& getSharedLookAndFeel();
} // namespace TavrelLiveSkin

// Width of the bounding box of all glyphs of text laid out on one line, whitespace included.
float measureTextWidth (const juce::Font& font, const juce::String& text);
