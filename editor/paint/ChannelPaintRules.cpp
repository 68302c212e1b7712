/*
 * Turns the plain facts of one channel into its occupied state, accent colour and chip name. The
 * colour and the name follow an order of precedence in which the first match wins, so reordering
 * the tests changes what is painted. The results depend on the facts passed in, with nothing kept
 * between calls.
 */
#include "editor/paint/ChannelPaintRules.h"

#include "library/SoundCategories.h"
#include "library/SoundNames.h"

namespace editorpaint
{
namespace
{
constexpr juce::uint32 kUserColours[] = { 0xff66818a, 0xff78678b, 0xffa38a54, 0xff557f76,
                                          0xff94643f, 0xff55728f, 0xff96643f };
constexpr juce::uint32 kRed = 0xffd92b40;
constexpr juce::uint32 kBlueGrey = 0xff66818a;

juce::uint32 colourOfKind (int kind)
{
    switch (kind)
    {
        case 1: return kBlueGrey;
        case 2: return 0xff94643f;
        case 3: return 0xff557f76;
        case 4: return 0xff55728f;
        case 5:
        case 6: return 0xff78678b;
        case 7: return 0xffa38a54;
        case 10:
        case 11: return 0xff96643f;
        default: return 0xffa3a1ad;
    }
}
} // namespace

bool isOccupied (const ChannelFacts& f)
{
    return f.soundName.isNotEmpty() || f.hasPlugin || f.isSessionMain;
}

juce::Colour channelAccentColour (const ChannelFacts& f)
{
    // Indexes 0 to 6 pick from the table and 7 or more gives kRed; a negative index falls through
    // to the rules below.
    if (f.colourIndex >= 0)
        return juce::Colour (f.colourIndex < (int) std::size (kUserColours) ? kUserColours[f.colourIndex] : kRed);
    if (f.isSessionMain)
        return juce::Colour (kBlueGrey);
    const int kind = f.hasPlugin ? (f.pluginName.containsIgnoreCase ("kontakt") ? 10 : 11)
                                 : timbreArtworkKind (f.soundName);
    return juce::Colour (colourOfKind (kind));
}

juce::String focusChipName (const ChannelFacts& f)
{
    juce::String name;
    // A session main channel without a program name shows its sound name, even if it hosts a
    // plug-in. A plug-in with an empty name falls back to the sound name too.
    if (f.isSessionMain)
        name = f.sessionProgramName.isNotEmpty() ? f.sessionProgramName : f.soundName;
    else if (f.hasPlugin && f.pluginName.isNotEmpty())
        name = f.pluginName;
    else
        name = f.soundName;
    return timbreDisplayName (name.isNotEmpty() ? name : juce::String ("Adicionar"));
}
} // namespace editorpaint
