#pragma once

#include "nord/ui/canvas/PanelDecorations.h"

#include <juce_graphics/juce_graphics.h>

// The state-independent art of the drawn panel, in panel units (x 21..2151,
// y 97..641): the instrument body, the printed panel, the resting faces of the
// controls, the unlit LEDs, the keybed and the brand. It is drawn only into the
// cached image tiles, so none of it depends on the panel's state.
//
// Region 0 is the whole instrument; region 1 is the control band that the
// enlarged rows of the two-row layout show (no body, keybed, brand, and no
// legends above the control band).
//
// Thread contract: pure drawing on the caller's context; the tables it reads are
// built once on first use.
namespace tavreldaw::nord::staticart
{
void paintStaticPanel(juce::Graphics&, int region);

void paintChassis(juce::Graphics&);
void paintPanelPrint(juce::Graphics&);
void paintSlots(juce::Graphics&);
void paintPrintedSymbols(juce::Graphics&);
void paintDisplayFrames(juce::Graphics&);
void paintKnobScales(juce::Graphics&);
// The legends readable at the context's scale (see ReadableLegends).
void paintLegends(juce::Graphics&, int region);
void paintKeybed(juce::Graphics&);
void paintBrand(juce::Graphics&);
void paintLedSockets(juce::Graphics&);
void paintSplitPointLeds(juce::Graphics&);

// A six-point plate outline: the rectangle without its top-right corner block
// (stepW by stepH), corners rounded by 3.3955.
juce::Path steppedPlatePath(juce::Rectangle<float> r, float stepW, float stepH);

// A text as glyph outlines on a baseline at y 0 from x 0, with the skin's panel
// face at this height, stretched horizontally by hScale. Control characters 1..5
// become triangle marks inline (1 outlined up, 2 filled up, 3 left, 4 right,
// 5 two stacked up); with a marks path they go there instead of into the text.
juce::Path textOutlinePath(const juce::String& text, float height, float hScale, juce::Path* marks, int face = 1,
                           float extraKerning = 0.0f);

// A legend's text outline placed on the panel, and its marks separately.
juce::Path legendPath(const panelart::PanelLegend&, juce::Path& marks);
juce::Colour printInkColour(int style);
// The plate behind a group or block heading (styles 4 and 5) around its printed
// text bounds; empty for every other style.
juce::Rectangle<float> headingPlate(const panelart::PanelLegend&, juce::Rectangle<float> text);
void paintLegend(juce::Graphics&, const panelart::PanelLegend&);

// An unlit LED socket as the tiles print it.
void paintLedSocket(juce::Graphics&, const panelart::PanelLed&);

// One LED record drawn lit or unlit in a colour, as the live layer draws it over
// the tiles (a glow, the body and a highlight when lit).
void paintLed(juce::Graphics&, const panelart::PanelLed&, bool lit, juce::Colour colour);
// The round LED itself: centre, radius, lit flag, colour.
void paintRoundLed(juce::Graphics&, juce::Point<float> centre, float radius, bool lit, juce::Colour colour);

// The fill colours the body and keybed are printed with (probed by tests).
constexpr juce::uint32 controlBandFill = 0xff871c26;
constexpr juce::uint32 keybedFill = 0xff060505;
} // namespace tavreldaw::nord::staticart
