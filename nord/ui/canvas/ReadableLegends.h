#pragma once

#include "nord/ui/canvas/PanelDecorations.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// How large the static art draws each printed legend at a given on-screen
// scale. Every legend with text is drawn, at its printed size and place; a
// small window shows the panel at under one physical pixel per design unit,
// where the printed captions are smudges, so a legend whose capitals would come
// out below minimumTextPx is drawn larger, about its own anchor (the same x by
// its alignment, the same middle line), by as much as it can grow while it
// covers no control, no LED and no other legend and stays on the panel (in the
// enlarged rows, inside the row that shows it). A legend that cannot grow at
// all keeps its printed size. Chosen first: section titles, block and group
// headings, layer letters, then the rest by printed size.
//
// Thread contract: pure; any thread. chooseLegends keeps its last answers behind
// a lock, so the tiles of one strip share one choice.
namespace tavreldaw::nord::readablelegends
{
// The capital height (physical pixels) a small legend is enlarged towards.
constexpr float minimumTextPx = 8.0f;

struct Choice
{
    std::vector<panelart::PanelLegend> shown;   // in the table's order, enlarged where there is room
    std::vector<juce::Rectangle<float>> bounds; // what each shown legend prints, as drawn
    int left = 0;                               // legends of the table outside the region
    int enlarged = 0;                           // legends drawn above their printed size
    float smallestTextPx = 0.0f;              // the lowest capital height among those shown
};

// pxPerUnit: physical pixels per design unit where the legends are drawn.
// Region 1 (the enlarged control rows) leaves out the legends above the control band.
Choice chooseLegends(float pxPerUnit, int region);

// The height of a legend's drawn text (its capitals; its marks when it is only
// marks), in design units.
float textHeight(const panelart::PanelLegend&);

// Everything a legend prints: its text, its marks and its heading plate.
juce::Rectangle<float> printedBounds(const panelart::PanelLegend&);

// What a legend must leave free when it grows: the controls (all but the LED
// choice grids, whose rows are their printed captions) and the LEDs.
const std::vector<juce::Rectangle<float>>& controlAndLedBoxes();
} // namespace tavreldaw::nord::readablelegends
