/*
 * Chooses and draws the picture of a sound. `drawTimbreArtwork` goes from the most specific
 * picture to the least and stops at the first that applies, ending with a glyph in the kind's
 * accent colour.
 */
#include "editor/strip/StripArtwork.h"

#include "editor/strip/StripRefresh.h"
#include "library/NordTimbreList.h"
#include "library/ui/TimbrePicker.h"
#include "ui/skin/TavrelDAWArtwork.h"

bool isKnownPluginArtwork(const juce::String& text)
{
    return text.containsIgnoreCase("bigsky") || text.containsIgnoreCase("pianoteq")
           || text.containsIgnoreCase("keyscape");
}

juce::Image artworkForGlyphKind(int kind)
{
    switch (kind)
    {
        case 1: return TavrelDAWArtwork::piano();
        case 2: return TavrelDAWArtwork::organ();
        case 3: return TavrelDAWArtwork::strings();
        case 7: return TavrelDAWArtwork::bells();
        case 9: return TavrelDAWArtwork::nordGrandBlackMedium();
        // Kinds 4, 5, 6 and 8 share the synth picture; 10 and 11, which `refreshStrip` uses for
        // plug-ins, get the null image.
        case 4:
        case 5:
        case 6:
        case 8: return TavrelDAWArtwork::synth();
        default: return {};
    }
}

void drawArtworkImage(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> rect)
{
    TavrelDAWArtwork::drawFitted(g, image, rect);
}

void drawTimbreArtwork(juce::Graphics& g, juce::Rectangle<float> rect, int kind, const juce::String& name)
{
    // An invalid image means the name has no picture of its own, and the tests below take over.
    if (const auto& image = TavrelDAWArtwork::imageForInstrumentName(name); image.isValid())
        drawArtworkImage(g, image, rect);
    else if (isElectricPianoName(name))
        drawArtworkImage(g, TavrelDAWArtwork::electricPiano(), rect);
    else if (isKnownPluginArtwork(name))
        TavrelDAWArtwork::drawPluginArtwork(g, rect, name, true);
    else
        drawTimbreGlyph(g, rect, kind, striprefresh::accentColourForKind(kind));
}
