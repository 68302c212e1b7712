#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tavreldaw::nord
{
struct PanelLayout;

// Where the two on-screen stomp boxes may stand over the drawn panel. Pure
// functions of the canvas bounds and its panel layout, so a table of canvas
// sizes checks them without a window. Any thread (no state).

// A free part of the canvas a pedal may stand in; one below the panel hangs
// its pedals from its top edge instead of standing them on its bottom edge.
struct PedalRegion
{
    juce::Rectangle<int> area;
    bool belowPanel = false;
    bool operator==(const PedalRegion& o) const noexcept { return area == o.area && belowPanel == o.belowPanel; }
};

// The boxes of the reverb pedal and the pad pedal (empty when not shown).
struct PedalBoxes
{
    juce::Rectangle<int> reverb, pad;
};

namespace pedalplacement
{
// Boxes are upright (about 1.45 times as high as wide) or flat (about 0.4 times).
// The largest pedal box that fits the region, centred in it (empty for an empty region).
juce::Rectangle<int> fitPedalBox(juce::Rectangle<int> region, int maxWidth);

// The default pedal area, in the canvas's own coordinates.
juce::Rectangle<int> defaultArea(juce::Rectangle<int> canvasLocal, const PanelLayout& layout);

// The candidate regions, in the canvas's own coordinates, already inset and filtered.
std::vector<PedalRegion> candidateRegions(juce::Rectangle<int> canvasLocal, const PanelLayout& layout);

// The default boxes inside the area for the pedals shown.
PedalBoxes defaultBoxes(juce::Rectangle<int> area, bool reverbShown, bool padShown);

// Whether a shown pedal's box is too small for the default place (the search takes over).
bool tooSmallForDefault(juce::Rectangle<int> box);

// The region search over the candidate regions (all in one coordinate system);
// when nothing fits, two flat boxes in the canvas's top-left corner, kept above
// `panelTop` (the top edge of the drawn panel); `fellBack` tells which.
PedalBoxes searchPlacement(const std::vector<PedalRegion>& regions, juce::Rectangle<int> canvasBounds, int panelTop,
                           bool reverbShown, bool padShown, bool* fellBack = nullptr);
} // namespace pedalplacement
} // namespace tavreldaw::nord
