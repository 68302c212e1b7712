#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// The UI scale of the scene views and the rounding rules their layouts and
// painting share: n·u is rounded to the nearest pixel, and a lower bound keeps
// controls usable on small windows. Threads: any (pure), sceneUiScale on the
// message thread (it reads component properties).
namespace sceneview
{
// n times the scale to the nearest whole pixel.
inline int px(double n, double u)
{
    return (int) std::lround(n * u);
}
// max(m, n·u) in whole pixels.
inline int atLeast(int m, double n, double u)
{
    return juce::jmax(m, px(n, u));
}
// max(m, n·u) for font sizes, which may have fractional lower bounds.
inline float sizeAtLeast(float m, double n, double u)
{
    return juce::jmax(m, (float) px(n, u));
}
// Takes up to h from the top of area (cut to what is left).
inline juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int h)
{
    return area.removeFromTop(juce::jlimit(0, area.getHeight(), h));
}
} // namespace sceneview

// The scale that the owner sets in the property tavrelU, else one derived
// from the component's size (0.44 to 1.4).
float sceneUiScale(const juce::Component& c);
