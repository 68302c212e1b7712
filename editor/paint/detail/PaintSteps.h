#pragma once

#include "editor/paint/EditorPaintModel.h"

#include <juce_graphics/juce_graphics.h>

// The steps of the editor's painting, each in its own file, and the small
// text and shape helpers they share. Thread contract: message thread only.
namespace editorpaint::detail
{
using juce::Colour;
using juce::Justification;
using juce::Rectangle;
namespace Colours = juce::Colours;

// Colours several steps share.
inline const Colour kMutedText { 0xffa3a1ad };  // captions, numbers and the grey accent
inline const Colour kCaption { 0xff8e8c99 };    // wide-layout captions
inline const Colour kRose { 0xffff5a6e };       // selection and the master chip

// The skin's default face (bold or regular) at a pixel height, with extra kerning.
juce::Font paintFont (float height, bool bold, float kerning = 0.0f);

// Text on one line in area with the justification (vertically centred).
void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification just, const juce::Font& font, juce::Colour colour);

// Text fitted on one line, squeezed horizontally down to minScale.
void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                 juce::Justification just, const juce::Font& font, juce::Colour colour, float minScale);

// Outline of a rounded rectangle, stroked with thickness.
void outline (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness, juce::Colour colour);

// A rounded rectangle's outline drawn as a dashed line.
void dashedOutline (juce::Graphics& g, const juce::Path& shape, float dash, float gap,
                    float thickness, juce::Colour colour);

// True when r, grown by grow on every side, meets the area being repainted.
bool meetsClip (const juce::Graphics& g, juce::Rectangle<int> r, int grow);

// Focus mode's row of channel chips and the master chip.
void paintChipRow (juce::Graphics& g, const EditorPaintModel& m);

// One strip: card, wide decorations, narrow extras, group and grid captions.
void paintStrip (juce::Graphics& g, const EditorPaintModel& m, int channel);

// The master panel, its section titles, artwork tile and divider.
void paintMasterColumn (juce::Graphics& g, const EditorPaintModel& m);
} // namespace editorpaint::detail
