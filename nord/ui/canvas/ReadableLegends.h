#pragma once

#include "nord/ui/canvas/PanelDecorations.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Which printed legends the static art draws at a given on-screen scale, and how
// large. The printed panel sets its captions two to three design units tall; a
// small window shows the whole panel at under one physical pixel per unit, where
// they would be three-pixel smudges. So a legend whose capitals would come out
// below minimumTextPx is drawn larger, about its own anchor (the same x by its
// alignment, the same middle line), and one that would then cover a control, a
// legend already chosen or the panel's edge is left out at that scale. Chosen
// first: the legends that need no enlarging (they keep their printed place),
// then section titles, block and group headings, layer letters, then the rest by
// printed size. At a scale where every legend is readable as printed, all of
// them are drawn exactly as printed.
//
// Thread contract: pure; any thread. chooseLegends keeps its last answer behind
// a lock, so the tiles of one strip share one choice.
namespace tavreldaw::nord::readablelegends
{
// The smallest capital height (physical pixels) a legend is drawn at.
constexpr float minimumTextPx = 8.0f;

struct Choice
{
    std::vector<panelart::PanelLegend> shown; // in the table's order, enlarged where needed
    int left = 0;                             // legends of the region not drawn at this scale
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
} // namespace tavreldaw::nord::readablelegends
