#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The pictures of sounds: the generic picture of a glyph kind, a picture drawn
// into a rectangle, and the artwork painter the timbre picker gets (the
// instrument's own picture, else the electric piano's, a known plug-in's
// tile, or the kind's glyph).
// Thread: message thread (the pictures are the skin's, which lives there).

// Whether a plug-in name has a tile of its own ("BigSky", "Pianoteq", "Keyscape", any case).
bool isKnownPluginArtwork(const juce::String& text);
// The generic picture of glyph kind 1..9; a null image for other kinds.
juce::Image artworkForGlyphKind(int kind);
// The image centred in rect, proportions kept; nothing for an empty rect or image.
void drawArtworkImage(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> rect);
// The artwork of a sound by its name and glyph kind.
void drawTimbreArtwork(juce::Graphics& g, juce::Rectangle<float> rect, int kind, const juce::String& name);
