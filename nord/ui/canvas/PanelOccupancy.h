#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavreldaw::nord
{
struct PanelLayout;

// What the drawn panel shows in an area of its component: its controls, the
// keybed, the LEDs and the legends as the static art draws them at the
// picture's scale (enlarged ones included). Something that floats over the
// panel uses it to keep clear of everything a player reads or plays there.
// Pure; any thread.
namespace panelprint
{
// area: component coordinates; deviceScale: physical pixels per component pixel.
bool holdsPrint(const PanelLayout& layout, juce::Rectangle<float> area, float deviceScale);
} // namespace panelprint
} // namespace tavreldaw::nord
