#pragma once

#include "scenes/SceneRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Texts and small drawings shared by the scenes page and the scene strip.
// Threads: message thread (paint code); the text helpers are pure.
namespace scenedraw
{
// The scene views' shared colours: text, empty or secondary grey, captions, on air.
inline const juce::Colour ink { 0xfff5f3f4 }, grey { 0xff8e8c99 }, soft { 0xffa3a1ad }, red { 0xffd92b40 };

// The scene number i+1 as two digits ("01" to "10").
juce::String twoDigits(int index);
// A pad key 0..11 as "C" to "B" (above 11 reads "B").
juce::String keyName(int padKey);
// What a scene calls itself: its song, else its name, else "Cena " and the number.
juce::String sceneTitle(const SceneSlot& slot, int index);
// The timbre of every channel with a sound, in channel order, then "Pad " and
// the key when a continuous pad key is stored.
juce::StringArray sceneSoundSummary(const SceneSlot& slot);
// A channel has a sound when it is on and names a timbre.
bool hasSound(const SceneChannelState& channel);
// The level text of a stored volume (2/3 is 0 dB): "x.y dB" or "-∞ dB".
juce::String levelText(float vol);

// A pill with its right edge on anchor.x, centred on anchor.y; returns its
// rectangle so the caller can place the next one to its left.
juce::Rectangle<float> drawSceneChip(juce::Graphics& g, juce::Point<float> anchor, const juce::String& text,
                                     const juce::Font& font, juce::Colour colour, float u, bool filled);
// A field caption in the band of labelHeight directly above the rectangle.
void drawFieldLabel(juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, const juce::Font& font,
                    int labelHeight);
// The on-air pill with a glowing dot and the text.
void drawLiveBanner(juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, juce::Colour colour, float u);
} // namespace scenedraw
