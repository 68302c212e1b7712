#include "ui/skin/TavrelLiveSkin.h"

namespace TavrelLiveSkin
{
juce::Typeface::Ptr typefaceFor (Face) { return {}; }

juce::Font font (Face face, float size, float extraKerning)
{
    juce::Font f (juce::jmax (size, 1.0f) * 1.2f);
    f.setExtraKerningFactor (extraKerning);
    juce::ignoreUnused (face);
    return f;
}

LookAndFeel::LookAndFeel() {}

LookAndFeel& getSharedLookAndFeel()
{
    static LookAndFeel lf;
    return lf;
}
} // namespace TavrelLiveSkin

float measureTextWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (font, text, 0.0f, 0.0f);
    return ga.getBoundingBox (0, -1, true).getWidth();
}
