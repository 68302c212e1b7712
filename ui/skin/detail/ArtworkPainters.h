#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Vector painters behind the instrument pictures. Each returns a new ARGB
// image of the requested size with a transparent background.
// Thread contract: any thread (pure functions), used from the message thread.
namespace TavrelDAWArtwork::detail
{
struct Finish
{
    juce::Colour body;   // main cabinet colour
    juce::Colour trim;   // accents (legs, rims, panel)
};

juce::Image paintGrand (int size, Finish finish, bool historic);
juce::Image paintUpright (int size, Finish finish, float heightRatio);
juce::Image paintStagePiano (int size, juce::Colour body, juce::Colour panel, bool suitcase);
juce::Image paintWurlitzer (int size);
juce::Image paintSlimKeyboard (int size, juce::Colour body, juce::Colour panel, int octaves);
juce::Image paintClavinet (int size);
juce::Image paintHarpsichord (int size);
juce::Image paintMallets (int size, bool metalBars);
juce::Image paintOrgan (int size);
juce::Image paintSynth (int size);
juce::Image paintStrings (int size);
juce::Image paintBells (int size);
juce::Image paintGraphite (int width, int height);
juce::Image paintPedalTile (int width, int height);
juce::Image paintSoftwarePianoTile (int width, int height);
// The header's brand picture, opaque: five accent bars with a soft glow on a
// near-black square, the mark in the upper 60 % (the header fades the rest).
juce::Image paintBrandSource (int size);
} // namespace TavrelDAWArtwork::detail
