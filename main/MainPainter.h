#pragma once

#include "main/MainLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the main window paints itself: backgrounds, the wordmark, the rail's
// section titles, the status pill, the console band, the panel frame, the
// slot cards with their signal arrows and the empty state of the page area.
// Thread: message thread (painting).
namespace MainPainter
{
struct State
{
    bool hotspotHovered = false;
    bool engineRunning = false, deviceError = false;
    bool pageShown = false, consoleShown = false, stageOverride = false;
    bool learnPanelVisible = false, oledVisible = false, liveScenesVisible = false;
    // The brand mark painted outside desktop mode and in the empty state;
    // nothing is painted for it when it is empty.
    juce::Image brandMark;
};

void paint(juce::Graphics& g, const mainlayout::Result& layout, const State& state);
// The brand mark: five accent bars and "TAVREL" + "DAW" at a scale.
void paintBrand(juce::Graphics& g, juce::Rectangle<float> area, float scale, bool tagline);
// Where the header draws the brand mark image: a square of 46 px (32 when
// compact) at the left of the brand block, outside desktop mode; empty in
// desktop mode.
juce::Rectangle<float> brandLogoArea(const mainlayout::Result& layout);
} // namespace MainPainter
